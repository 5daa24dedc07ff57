// The colours of a 256-colour terminal: the 6x6x6 cube and the grey ramp past
// the 16 system colours (those vary from one terminal to the next).
#pragma once

#include <cstdint>

namespace toupie::plateforme {

void couleur_256(int index, int rgb[3]); // index 16..255

// The entry nearest to an 8-bit colour as the eye sees it (CIELAB), keeping
// its hue: a colour that has one never becomes a grey of the ramp.
std::uint8_t index_256(int r, int g, int b);

} // namespace toupie::plateforme
