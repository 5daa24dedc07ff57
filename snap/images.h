// Frame export of toupie-snap: the frames of the animation as PNG and GIF files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/echelle.h"
#include "platform/vga.h"

namespace toupie {

// How the frames are laid out in a file.
struct Format {
    int echelle = 1;           // every pixel a square of echelle x echelle (nearest)
    bool quatre_tiers = false; // 240 rows for the 200: the 4:3 picture that the screen shows
    bool transparent = false;  // colour 0, the picture's border, transparent
};
constexpr int SNAP_ECHELLE_MAX = 8;
constexpr int SNAP_HAUTEUR_4_3 = plateforme::HAUTEUR_43;

int snap_largeur(const Format& format);
int snap_hauteur(const Format& format);

// The frame in virtuel laid out as `format`: row r, column c is the pixel of
// row r x 200 / height, column c / echelle.
void snap_agrandit(const Format& format, std::vector<unsigned char>& image);

// The GIF shows the animation as the display does at its retrace's rate, one
// degree a frame, sampled every 2/100 s (the shortest delay that browsers keep)
// unless told otherwise.
constexpr int SNAP_GIF_CENTIEMES = 2;
constexpr int SNAP_GIF_IMAGES = 257; // 5.14 s: the first that completes the turn
constexpr int SNAP_GIF_LARGEUR = LARGEUR_VGA;
constexpr int SNAP_GIF_HAUTEUR = SNAP_HAUTEUR_4_3; // the picture's 4:3 aspect

// The angle that the display shows at time k x `centiemes` / 100 s.
std::int16_t snap_angle_gif(int k, int centiemes = SNAP_GIF_CENTIEMES);

// The angles of one whole turn sampled every `centiemes` / 100 s, up to the
// first sample that would start the turn again.
std::vector<std::int16_t> snap_tour_gif(int centiemes);

// Writes virtuel as a PNG of 8-bit palette indices with the DAC's palette.
// The file is complete before it replaces the target (through links); on failure
// returns false with a French message in `erreur`, the target left as it was.
bool snap_ecrit_png(const char* chemin, const Format& format, std::string& erreur);

// Composes the frames of unObjet at `angles` and writes them as a looping GIF,
// each shown `centiemes` / 100 s.
bool snap_ecrit_gif(const char* chemin, const Format& format,
                    const std::vector<std::int16_t>& angles, int centiemes, std::string& erreur);

} // namespace toupie
