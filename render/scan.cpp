#include "render/scan.h"

#include <cstdint>

#include "render/tampon.h"

namespace toupie {

namespace {

constexpr std::int16_t HAUTEUR = HAUTEUR_VGA;
constexpr std::int32_t LARGEUR = LARGEUR_VGA;

// Coordinates of 16-bit points; anything else (NaN included) is no edge of ours.
bool coordonnee(float v) {
    return v >= -32768.0F && v <= 32767.0F;
}

// A span end cut to the picture's columns before it is narrowed to 16 bits.
std::int16_t colonne(std::int32_t x) {
    return static_cast<std::int16_t>(x < 0 ? 0 : (x > LARGEUR ? LARGEUR : x));
}

// trunc(x) into a span end. From 16-bit integer ends x stays within about
// +-98304; an edge a fraction of a row tall (scan takes any reals) is kept at
// the end of the range instead of overflowing the conversion.
std::int32_t tronque(double x) {
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(x);
}

} // namespace

TScan scanline[200];
std::int16_t miny;
std::int16_t maxy;

void swap(float& x, float& y) noexcept {
    const float temp = x;
    x = y;
    y = temp;
}

void scan(float x1, float y1, float x2, float y2) {
    if (y1 == y2) return; // horizontal: nothing to record, and no division by zero
    if (!(coordonnee(x1) && coordonnee(y1) && coordonnee(x2) && coordonnee(y2))) return;
    if (y2 < y1) {
        swap(y1, y2);
        swap(x1, x2);
    }
    // The rows to fill, cut to the picture.
    if (static_cast<float>(miny) > y1)
        miny = y1 < 0.0F ? std::int16_t{0} : static_cast<std::int16_t>(y1);
    if (static_cast<float>(maxy) < y2)
        maxy = y2 > static_cast<float>(HAUTEUR) ? HAUTEUR : static_cast<std::int16_t>(y2);

    const double Xinc = (static_cast<double>(x2) - static_cast<double>(x1)) /
                        (static_cast<double>(y2) - static_cast<double>(y1));
    // One row's step in: row trunc(y1) + k records the x of row k + 1 of the edge.
    double x = static_cast<double>(x1) + Xinc;
    // Rows above the picture are walked, so that the visible rows get the very
    // sums of the whole walk; from row 200 on nothing is recorded, so stop there.
    const double fin = y2 < HAUTEUR ? static_cast<double>(y2) : static_cast<double>(HAUTEUR);
    for (auto y = static_cast<std::int32_t>(y1); y < fin; ++y) {
        if (y >= 0) {
            TScan& s = scanline[y];
            if (s.gauche > x) s.gauche = tronque(x);
            if (s.droite < x) s.droite = tronque(x);
        }
        x = x + Xinc;
    }
}

void dessine_poly(_2D* listesommet, unsigned char coul) {
    _2D* ptrcour = listesommet;
    _2D* ptrsuiv = listesommet + 1;
    miny = HAUTEUR;
    maxy = 0;
    for (auto& s : scanline) {
        s.gauche = 32000;
        s.droite = -32000;
    }
    for (int i = 1; i < 3; ++i) { // edges 0-1 and 1-2
        scan(static_cast<float>(ptrcour->x), static_cast<float>(ptrcour->y),
             static_cast<float>(ptrsuiv->x), static_cast<float>(ptrsuiv->y));
        ++ptrcour;
        ++ptrsuiv;
    }
    ptrsuiv = listesommet; // edge 2-0
    scan(static_cast<float>(ptrcour->x), static_cast<float>(ptrcour->y),
         static_cast<float>(ptrsuiv->x), static_cast<float>(ptrsuiv->y));

    for (std::int16_t y = miny; y < maxy; ++y) {
        hline(colonne(scanline[y].gauche), colonne(scanline[y].droite), y, coul);
    }
}

} // namespace toupie
