// 4x4 matrices, row-major; points are row vectors: (x, y, z, 1) x m.
#pragma once

#include <cstdint>

namespace toupie {

using _mat4x4 = float[4][4];

extern _mat4x4 matrice; // the frame's model matrix
extern _mat4x4 mat1;    // scratch
extern _mat4x4 mat2;    // scratch

void copie_matrice(float source[4][4], float dest[4][4]);
void mult_matrice(float m1[4][4], float m2[4][4], float dest[4][4]);
void ident_matrice(float m[4][4]);
void echelle(float m[4][4], float ex, float ey, float ez);
void translation(float m[4][4], float tx, float ty, float tz);
void rotation(float m[4][4], std::int16_t ax, std::int16_t ay, std::int16_t az);

} // namespace toupie
