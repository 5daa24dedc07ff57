// The picture as a sixel image: the 320x200 frame scaled with nearest
// neighbour, each pixel its palette index as colour register, the colours in
// percent chosen so that the terminal's 8 bits come back as the monitor's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/affichage.h"

namespace toupie::plateforme {

// The source pixel of output column `x` (or row) of a picture `taille` wide:
// the one under the output pixel's centre.
constexpr int source_de(int x, int taille, int source) {
    return static_cast<int>((2 * static_cast<std::int64_t>(x) + 1) * source /
                            (2 * static_cast<std::int64_t>(taille)));
}

// The percentage (0..100) of a 6-bit colour level: the one that terminals
// turn back nearest to composante_8(level), within 1.
std::uint8_t pourcent_sixel(std::uint8_t niveau6);

struct Cadre {
    int largeur, hauteur; // the scaled picture, in pixels
    int dx, dy;           // blank (transparent) pixels before it, left and above
};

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
