// Where the viewer's picture is on a screenshot, and at which angle, found from
// the screen alone: no window geometry, no font assumed. The object's pixels
// (strongly blue, on the screen as in the frames) give its place; the grid the
// terminal draws in (pixels, half blocks, whole cells) comes from where the
// colours change; then each frame, nearest-scaled into each box the object
// allows, is compared with the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ecran_x.h"

namespace toupie::test {

constexpr int LARGEUR_TRAME = 320, HAUTEUR_TRAME = 200;
using Trame = std::vector<std::uint32_t>; // 320x200, 0xRRGGBB as the terminal should show it

enum class Grille {
    pixels,     // sixel, kitty: one screen pixel a picture pixel
    demi_blocs, // cells of two pixels, one above the other
    cellules,   // cells of one pixel (blanks)
};

struct Recherche {
    Grille grille = Grille::pixels;
    int ecart = 0; // what the terminal's colour rounding may give, per channel
};

struct Trouvee {
    int angle = -1;    // the frame shown; -1 when no box fits the object at all
    long ecarts = -1;  // the screen's pixels outside the rounding for that frame
    Boite boite;       // the picture on the screen
    int colonnes = 0;  // the grid's columns (pixels, or cells)
    int rangees = 0;   // its rows (pixels, or half cells, or cells)
    int cellule_l = 1; // a cell in screen pixels, 1x1 for a grid of pixels
    int cellule_h = 1;
};

// The object of a frame or of the screen: strongly blue.
bool objet(std::uint32_t rgb);

// Two 0xRRGGBB colours within `ecart` on each channel.
bool proche(std::uint32_t a, std::uint32_t b, int ecart);

// The best frame and box within `zone` of the screen.
Trouvee trouve_image(const Capture& c, const Boite& zone, const std::vector<Trame>& trames,
                     const Recherche& r);

// The capture as a PPM file, to look at after a failure.
bool ecrit_ppm(const Capture& c, const std::string& chemin);

} // namespace toupie::test
