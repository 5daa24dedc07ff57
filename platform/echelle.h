// The picture's geometry on every display: the largest area of the VGA
// monitor's 4:3 aspect that fits, rounded down; each output pixel the source
// pixel under its centre; the output columns that each source column gives.
#pragma once

#include <cstdint>

#include "platform/vga.h"

namespace toupie::plateforme {

// The VGA's 320x200 on its monitor's 4:3: 240 rows of square pixels.
constexpr int HAUTEUR_43 = LARGEUR_VGA * 3 / 4;
static_assert(HAUTEUR_43 == 240);

struct Aire {
    long long largeur, hauteur;
};

// The largest 4:3 area within `largeur_max` x `hauteur_max`, in the same
// units, each side rounded down.
constexpr Aire aire_43(long long largeur_max, long long hauteur_max) {
    if (largeur_max * 3 <= hauteur_max * 4) return {largeur_max, largeur_max * 3 / 4};
    return {hauteur_max * 4 / 3, hauteur_max};
}

// A picture scaled into pixels, and where it starts in its first cell.
struct Cadre {
    int largeur, hauteur; // the scaled picture, in pixels
    int dx, dy;           // blank (transparent) pixels before it, left and above
};

// The source pixel of output column `x` (or row) of a picture `taille` wide:
// the one under the output pixel's centre.
constexpr int source_de(int x, int taille, int source) {
    return static_cast<int>((2 * static_cast<std::int64_t>(x) + 1) * source /
                            (2 * static_cast<std::int64_t>(taille)));
}

// For each source column, the first of the output columns (of `largeur`) that
// show it; at LARGEUR_VGA, `largeur`. Column `sx` gives debut[sx + 1] -
// debut[sx] output columns, none when the picture is narrower than the source.
inline void debuts_colonnes(int largeur, int (&debut)[LARGEUR_VGA + 1]) {
    for (int sx = 0, x = 0; sx <= LARGEUR_VGA; ++sx) {
        while (x < largeur && source_de(x, largeur, LARGEUR_VGA) < sx)
            ++x;
        debut[sx] = x;
    }
}

} // namespace toupie::plateforme
