// The picture as a sixel image: the 320x200 frame scaled with nearest
// neighbour, each pixel its palette index as colour register, the colours in
// percent chosen so that the terminal's 8 bits come back as the monitor's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/affichage.h"
#include "platform/echelle.h"

namespace toupie::plateforme {

// The percentage (0..100) of a 6-bit colour level: the one that terminals
// turn back nearest to composante_8(level), within 1.
std::uint8_t pourcent_sixel(std::uint8_t niveau6);

// What the terminal holds from the previous image, so that only the bands of
// six rows that changed are sent again.
struct ImageSixel {
    std::vector<unsigned char> image; // the frame last sent, empty at first
    std::uint8_t palette[256][3]{};
    Cadre cadre{};
};

// Appends the DCS ... ST of `image` (LARGEUR_VGA x HAUTEUR_VGA indices). With
// `avant`, bands that did not change are left as the terminal has them, and
// `avant` becomes this picture.
void encode_sixel(std::string& sortie, const unsigned char* image, const Palette& palette,
                  const Cadre& cadre, ImageSixel* avant);

} // namespace toupie::plateforme
