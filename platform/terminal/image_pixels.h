// The terminal picture in pixels, for terminals that draw them (sixel or the
// kitty graphics protocol): the frame scaled with nearest neighbour to the
// largest 4:3 area that fits the terminal's pixels, centred. Its encoders are
// codeur_sixel and codeur_kitty (codeur.h), each with a picture of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/affichage.h"
#include "platform/echelle.h"
#include "platform/terminal/codeur.h"

namespace toupie::plateforme {

// Past this, more pixels cost time and show nothing more of a 320x200 frame.
constexpr int PIXELS_LARGEUR_MAX = 1920, PIXELS_HAUTEUR_MAX = 1440;

struct ImagePixels {
    Codage codage = Codage::demi_blocs;
    int sixel_largeur = 0, sixel_hauteur = 0; // the largest sixel the terminal draws; 0: not said
    Cadre cadre{};                            // the picture, and its offset in its first cell
    int ligne = 0, colonne = 0;               // that cell
    int cellule_h = 1;                        // a cell's height in pixels
    std::vector<unsigned char> travail;
    std::vector<unsigned char> derniere; // the frame last composed
    std::uint8_t derniere_palette[256][3]{};
};

// Where the picture goes, in `codage` (sixel or kitty), in the terminal's
// cells (`t.lignes` x `t.colonnes` of `t.cellule_l` x `t.cellule_h` pixels);
// false when that is not known (a cell past CELLULE_PIXELS_MAX included). A
// sixel image, its blank offset included, stays within the largest the
// terminal draws (it drops a larger one without a word).
bool dispose_pixels(ImagePixels& p, Codage codage, const Terminal& t);

// Appends the picture laid out by dispose_pixels in the same `codage`, and
// true (nothing, and false, when it is the one the terminal shows, unless
// `tout`: the terminal shows nothing of ours). In sixel, from the first row of
// cells that changes to the end: a terminal that gives each cell the picture
// of the last image over it, and one that lays images over each other, both
// show it right.
bool compose_pixels(ImagePixels& p, Codage codage, const Terminal& t, std::string& s,
                    const unsigned char* image, const Palette& palette, bool tout);

} // namespace toupie::plateforme
