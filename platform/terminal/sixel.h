// The picture as a sixel image: the 320x200 frame scaled with nearest
// neighbour, each pixel its palette index as colour register, the colours in
// percent chosen so that the terminal's 8 bits come back as the monitor's.
#pragma once

#include <cstdint>
#include <string>

#include "platform/affichage.h"
#include "platform/echelle.h"

namespace toupie::plateforme {

// The percentage (0..100) of a 6-bit colour level: the one that terminals
// turn back nearest to composante_8(level), within 1.
std::uint8_t pourcent_sixel(std::uint8_t niveau6);

// Appends the DCS ... ST of `image` (LARGEUR_VGA x HAUTEUR_VGA indices) scaled
// into `cadre`, from row `y_debut` of the image (its blank rows above counted)
// to its end: drawn at the cursor, that part replaces all that the terminal
// shows there, whatever the terminal does with the cells an image covers.
void encode_sixel(std::string& s, const unsigned char* image, const Palette& palette,
                  const Cadre& cadre, int y_debut = 0);

} // namespace toupie::plateforme
