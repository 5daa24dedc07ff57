#include "geometry/matrice.h"

#include <cstring>

#include "geometry/vecteur.h"

namespace toupie {

_mat4x4 matrice;
_mat4x4 mat1;
_mat4x4 mat2;

void copie_matrice(float source[4][4], float dest[4][4]) {
    std::memcpy(dest, source, sizeof(_mat4x4));
}

// dest must be neither m1 nor m2: each entry is stored before the next is read.
void mult_matrice(float m1[4][4], float m2[4][4], float dest[4][4]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            dest[i][j] = static_cast<float>(
                ((static_cast<double>(m1[i][0]) * static_cast<double>(m2[0][j]) +
                  static_cast<double>(m1[i][1]) * static_cast<double>(m2[1][j])) +
                 static_cast<double>(m1[i][2]) * static_cast<double>(m2[2][j])) +
                static_cast<double>(m1[i][3]) * static_cast<double>(m2[3][j]));
        }
    }
}

void ident_matrice(float m[4][4]) {
    std::memset(m, 0, sizeof(_mat4x4));
    m[0][0] = 1.0f;
    m[1][1] = 1.0f;
    m[2][2] = 1.0f;
    m[3][3] = 1.0f;
}

void echelle(float m[4][4], float ex, float ey, float ez) {
    _mat4x4 emat;
    ident_matrice(emat);
    emat[0][0] = ex;
    emat[1][1] = ey;
    emat[2][2] = ez;
    mult_matrice(m, emat, mat1);
    copie_matrice(mat1, m);
}

void translation(float m[4][4], float tx, float ty, float tz) {
    _mat4x4 tmat;
    ident_matrice(tmat);
    tmat[3][0] = tx;
    tmat[3][1] = ty;
    tmat[3][2] = tz;
    mult_matrice(m, tmat, mat1);
    copie_matrice(mat1, m);
}

namespace {

// The tables only cover 0..359; any other angle is taken modulo 360
// (negative ones too) instead of reading outside them.
int degres(std::int16_t angle) {
    const int r = angle % 360;
    return r < 0 ? r + 360 : r;
}

} // namespace

void rotation(float m[4][4], std::int16_t ax, std::int16_t ay, std::int16_t az) {
    const int x = degres(ax);
    const int y = degres(ay);
    const int z = degres(az);
    _mat4x4 xmat;
    _mat4x4 ymat;
    _mat4x4 zmat;
    ident_matrice(xmat);
    ident_matrice(ymat);
    ident_matrice(zmat);

    xmat[1][1] = CosTable[x];
    xmat[1][2] = SinTable[x];
    xmat[2][1] = -SinTable[x];
    xmat[2][2] = CosTable[x];

    ymat[0][0] = CosTable[y];
    ymat[0][2] = -SinTable[y];
    ymat[2][0] = SinTable[y];
    ymat[2][2] = CosTable[y];

    zmat[0][0] = CosTable[z];
    zmat[0][1] = SinTable[z];
    zmat[1][0] = -SinTable[z];
    zmat[1][1] = CosTable[z];

    // About y first, then x, then z; the last product goes straight into m.
    mult_matrice(m, ymat, mat1);
    mult_matrice(mat1, xmat, mat2);
    mult_matrice(mat2, zmat, m);
}

} // namespace toupie
