// Frame export of toupie-snap: the frames of the animation as PNG and GIF files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vga.h"

namespace toupie {

// The GIF shows the animation as the display does at its retrace's rate, one
// degree a frame, sampled every 2/100 s (the shortest delay that browsers keep).
constexpr int SNAP_GIF_CENTIEMES = 2;
constexpr int SNAP_GIF_IMAGES = 257; // 5.14 s: the first that completes the turn
constexpr int SNAP_GIF_LARGEUR = LARGEUR_VGA;
constexpr int SNAP_GIF_HAUTEUR = 240; // the picture's 4:3 aspect

// The angle that the display shows at time k x 0.02 s.
std::int16_t snap_angle_gif(int k);

// Writes virtuel as a 320x200 PNG of 8-bit palette indices with the DAC's palette.
// The file is complete before it replaces the target (through links); on failure
// returns false with a French message in `erreur`, the target left as it was.
bool snap_ecrit_png(const char* chemin, std::string& erreur);

// Composes one whole turn of unObjet and writes it as a looping GIF.
bool snap_ecrit_gif(const char* chemin, std::string& erreur);

} // namespace toupie
