// Helpers shared by the geometry tests.
#pragma once

#include <cstring>

#include <gtest/gtest.h>

#include "geometry/matrice.h"
#include "geometry/vecteur.h"
#include "model/objet.h"

namespace toupie::test {

// Identity, unit scale, the same angle about the three axes, 100 units back:
// a typical frame's matrix, built by the functions under test.
inline void cadre(std::int16_t angle) {
    ident_matrice(matrice);
    echelle(matrice, 1, 1, 1);
    rotation(matrice, angle, angle, angle);
    translation(matrice, 0, 0, -100);
}

inline bool memes_bits(const float a[4][4], const float b[4][4]) {
    return std::memcmp(a, b, sizeof(_mat4x4)) == 0;
}

// Exact comparison of a stored vector: the expected values are the decimal
// names of the exact floats.
#define EXPECT_3D(v, ex, ey, ez)                                                                   \
    do {                                                                                           \
        const ::toupie::_3D v_ = (v);                                                              \
        EXPECT_EQ(v_.x, ex);                                                                       \
        EXPECT_EQ(v_.y, ey);                                                                       \
        EXPECT_EQ(v_.z, ez);                                                                       \
    } while (0)

// Tables filled and unObjet emptied before every test.
class Geometrie : public ::testing::Test {
  protected:
    void SetUp() override {
        precalc();
        std::memset(&unObjet, 0, sizeof unObjet);
    }
};

} // namespace toupie::test
