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
    int largeur = 0;           // --size: the whole frame, the picture centred in it;
    int hauteur = 0;           // 0: the picture alone, at echelle
    bool quatre_tiers = false; // 240 rows for the 200: the 4:3 picture that the screen shows
    bool transparent = false;  // colour 0, the picture's border, transparent
};
constexpr int SNAP_ECHELLE_MAX = 8;
constexpr int SNAP_TAILLE_MAX = 8192;
constexpr int SNAP_HAUTEUR_4_3 = plateforme::HAUTEUR_43;

int snap_largeur(const Format& format);
int snap_hauteur(const Format& format);

// Where the picture lies in the frame: all of it, or centred in --size, its
// shape as large as fits (each side rounded down, like every display's).
plateforme::Cadre snap_cadre(const Format& format);

// The frame in virtuel laid out as `format`: each of the picture's pixels the
// source pixel under its centre (plateforme::source_de); the border colour around it.
void snap_agrandit(const Format& format, std::vector<unsigned char>& image);

// A model whose points lie within this distance of its origin fits the
// picture's 200 rows at every angle: at 100 units, a sphere of radius R is
// seen 250 R / sqrt(100^2 - R^2) pixels from the centre.
constexpr double SNAP_RAYON_PLEIN = 37.0;

// --fit: unObjet's vertices centred on the middle of their box and scaled to
// SNAP_RAYON_PLEIN.
void snap_ajuste();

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

// The frames of unObjet at `angles` as a looping animated PNG, frame k shown
// from retrace k to retrace k + 1 (snap_delai_apng_ms).
bool snap_ecrit_apng(const char* chemin, const Format& format,
                     const std::vector<std::int16_t>& angles, std::string& erreur);
std::int64_t snap_delai_apng_ms(std::size_t k);

// The frames of unObjet at `angles` as a YUV4MPEG2 stream at the display's
// rate, 4:2:0 of studio range.
bool snap_ecrit_y4m(const char* chemin, const Format& format,
                    const std::vector<std::int16_t>& angles, std::string& erreur);
// The Y'CbCr that the video gives an 8-bit R'G'B' colour at that size.
void snap_ycbcr(int largeur, int hauteur, const unsigned char rgb[3], double& y, double& cb,
                double& cr);

// Composes the frames of unObjet at `angles` and writes them as a looping GIF,
// each shown `centiemes` / 100 s.
bool snap_ecrit_gif(const char* chemin, const Format& format,
                    const std::vector<std::int16_t>& angles, int centiemes, std::string& erreur);

} // namespace toupie
