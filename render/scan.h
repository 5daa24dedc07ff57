// Scan conversion of one flat triangle into virtuel.
#pragma once

#include <cstdint>

#include "model/objet.h"

namespace toupie {

struct TScan {
    std::int32_t gauche;
    std::int32_t droite;
};

extern TScan scanline[200];
extern std::int16_t miny;
extern std::int16_t maxy;

void swap(float& x, float& y) noexcept;
// Walks one edge into scanline. The ends are those of 16-bit points; rows
// above the picture are walked but not recorded, the walk stops at row 200,
// and miny, maxy stay in 0 to 200.
void scan(float x1, float y1, float x2, float y2);
// Fills the triangle of the three points; its part outside the picture is left out.
void dessine_poly(_2D* listesommet, unsigned char coul);

} // namespace toupie
