// The terminal picture in text: two pixels a cell with the upper half block
// (foreground the upper pixel, background the lower one), the largest 4:3
// picture that fits, centred. Only the cells that changed are sent, a colour
// sequence only when the colour changes. 24-bit colour, or the 256 colours'
// nearest. Where the terminal's characters are not UTF-8, blanks on coloured
// backgrounds instead, one pixel row a cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/affichage.h"

namespace toupie::plateforme {

// The most a picture can use: one cell a pixel column, half a cell a pixel row.
constexpr int COLONNES_MAX = 320, RANGEES_MAX = 100;

struct DemiBlocs {
    bool vraies_couleurs = false;
    bool demi = true; // U+2580 can be sent; else blanks only
    bool bce = true;  // the terminal erases in the background colour in force

    int lignes = 24, colonnes = 80; // the terminal's size in cells

    // Where the picture sits, in cells.
    int x0 = 0, y0 = 0, largeur = 0, rangees = 0;
    std::vector<int> source_x; // per picture column, the pixel's column
    std::vector<int> source_y; // per half cell row, the offset of the pixel's row

    // What the terminal shows, per picture cell: upper colour << 32 | lower colour.
    std::vector<std::uint64_t> cellules, nouvelles;
    std::uint32_t avant = 0, fond = 0; // the colours in force
    int curseur_l = -1, curseur_c = -1;
    struct {
        std::uint32_t avant, fond;
        int curseur_l, curseur_c;
    } garde{}; // the same before the picture being composed

    std::uint8_t palette[256][3]{};
    bool palette_connue = false;
    std::uint32_t code[256]{};            // 0xRRGGBB, or the 256-colour index
    std::uint8_t longueur_couleur[256]{}; // its parameters' length, for the naive count
};

// Lays the picture out in a terminal of `lignes` x `colonnes` cells of
// `cellule_l` x `cellule_h` pixels (0 when not known: half cells taken as
// square). What the terminal shows is drawn again whole.
void dispose_demi_blocs(DemiBlocs& d, int lignes, int colonnes, int cellule_l, int cellule_h);

// Appends to `s` the cells of `pixels` (a frame) that changed (all of them,
// after the screen is cleared to the border's colour, with `tout`). Returns
// the bytes of a naive repaint of the same picture: every cell with both its
// colours.
std::uint64_t compose_demi_blocs(DemiBlocs& d, std::string& s, const unsigned char* pixels,
                                 const Palette& palette, bool tout);

// The picture composed last went out, at least in part: it is what the
// terminal has. Or none of it went: all is as if it was never composed.
void demi_blocs_pris(DemiBlocs& d);
void demi_blocs_refuse(DemiBlocs& d);

// The screen cleared to the picture's border colour, as a monitor shows
// around the picture: colour register 0, the VGA's overscan colour at mode
// 13h. 24-bit, or the 256 colours' nearest. A terminal that erases in its own
// colours (no `bce`, `lignes` x `colonnes` given) gets its cells painted with
// blanks, but those of the picture, up to a bound past which it is only erased.
struct Zone {
    int x0, y0, largeur, rangees;
};
void efface_a_la_bordure(std::string& sortie, const Palette& palette, bool vraies_couleurs,
                         bool bce, int lignes, int colonnes, Zone image = {});

} // namespace toupie::plateforme
