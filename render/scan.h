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

void swap(float& x, float& y);
void scan(float x1, float y1, float x2, float y2);
void dessine_poly(_2D* listesommet, unsigned char coul);

} // namespace toupie
