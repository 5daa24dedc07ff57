#include <cstdint>

#include "geometry/transforme.h"
#include "outils.h"

namespace toupie {
namespace {

using test::cadre;
using test::Geometrie;
using test::memes_bits;

class Matrices : public Geometrie {
  protected:
    // (x, y, z, 1) x m, through the vertex transformation of the frame loop.
    _3D image(float m[4][4], _3D p) {
        unObjet.nbsommet = 1;
        unObjet.sommet[0].local = p;
        transformation(m);
        return unObjet.sommet[0].monde;
    }
};

// A matrix whose entries are all different and none trivial.
void remplir(float m[4][4]) {
    float valeur = -3.7493998e-33f;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[i][j] = valeur;
            valeur = valeur * -7.3f + 0.1f;
        }
    }
}

TEST_F(Matrices, IdentityWhateverTheMatrixHeld) {
    _mat4x4 m;
    remplir(m);
    ident_matrice(m);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(m[i][j], i == j ? 1.0f : 0.0f) << i << "," << j;
        }
    }
}

TEST_F(Matrices, CopyTakesTheFirstArgumentAsSource) {
    _mat4x4 a;
    _mat4x4 b;
    remplir(a);
    ident_matrice(b);
    copie_matrice(a, b);
    EXPECT_TRUE(memes_bits(a, b));
}

TEST_F(Matrices, ScaleByOneKeepsEveryBitAndScaleActsOnColumns) {
    _mat4x4 m;
    _mat4x4 avant;
    remplir(m);
    copie_matrice(m, avant);
    echelle(m, 1, 1, 1);
    EXPECT_TRUE(memes_bits(m, avant));

    ident_matrice(m);
    translation(m, 1, 1, 1);
    echelle(m, 2, 3, 4); // m x emat: the scale applies after the translation
    EXPECT_EQ(m[0][0], 2.0f);
    EXPECT_EQ(m[1][1], 3.0f);
    EXPECT_EQ(m[2][2], 4.0f);
    EXPECT_EQ(m[3][0], 2.0f);
    EXPECT_EQ(m[3][1], 3.0f);
    EXPECT_EQ(m[3][2], 4.0f);
    EXPECT_EQ(m[3][3], 1.0f);
}

TEST_F(Matrices, TranslationLivesInRowThree) {
    _mat4x4 m;
    ident_matrice(m);
    translation(m, 0, 0, -100);
    _mat4x4 attendu;
    ident_matrice(attendu);
    attendu[3][2] = -100;
    EXPECT_TRUE(memes_bits(m, attendu));
}

TEST_F(Matrices, ProductSumsInDoubleInTheGivenOrder) {
    _mat4x4 m1;
    _mat4x4 m2;
    _mat4x4 dest;
    ident_matrice(m1);
    for (auto& ligne : m2) {
        for (float& e : ligne) {
            e = 1;
        }
    }
    // Summed in float, 1 + 2^-24 + 2^-24 would stay 1.
    m1[0][0] = 1;
    m1[0][1] = 0x1p-24f;
    m1[0][2] = 0x1p-24f;
    m1[0][3] = 0;
    // ((1e30 - 1e30) + 1) + 0 is 1; any order pairing 1 with 1e30 first gives 0.
    m1[1][0] = 1e30f;
    m1[1][1] = -1e30f;
    m1[1][2] = 1;
    m1[1][3] = 0;
    mult_matrice(m1, m2, dest);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(dest[0][j], 1.0f + 0x1p-23f) << j;
        EXPECT_EQ(dest[1][j], 1.0f) << j;
        EXPECT_EQ(dest[2][j], 1.0f) << j;
    }
}

TEST_F(Matrices, RotationByZeroIsTheIdentity) {
    _mat4x4 m;
    _mat4x4 id;
    ident_matrice(m);
    ident_matrice(id);
    rotation(m, 0, 0, 0);
    EXPECT_TRUE(memes_bits(m, id));
}

TEST_F(Matrices, EachAxisTurnsRightHanded) {
    struct Cas {
        std::int16_t ax, ay, az;
        _3D point, image;
    };
    const Cas cas[] = {
        {0, 0, 90, {1, 0, 0}, {6.1232343e-17f, 1, 0}},  // +x toward +y
        {90, 0, 0, {0, 1, 0}, {0, 6.1232343e-17f, 1}},  // +y toward +z
        {0, 90, 0, {1, 0, 0}, {6.1232343e-17f, 0, -1}}, // +z toward +x
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(::testing::Message() << c.ax << "," << c.ay << "," << c.az);
        _mat4x4 m;
        ident_matrice(m);
        rotation(m, c.ax, c.ay, c.az);
        EXPECT_3D(image(m, c.point), c.image.x, c.image.y, c.image.z);
    }
}

TEST_F(Matrices, RotationAboutYActsBeforeX) {
    _mat4x4 m;
    ident_matrice(m);
    rotation(m, 90, 90, 0);
    // x then y would give (6.1232343e-17, 0, -1)
    EXPECT_3D(image(m, {1, 0, 0}), 6.1232343e-17f, 1.0f, -6.1232343e-17f);
}

TEST_F(Matrices, RotationAboutXActsBeforeZ) {
    _mat4x4 m;
    ident_matrice(m);
    rotation(m, 90, 0, 90);
    // (0, 1, 0) goes to +z about x, where z leaves it; z first would send it to -x.
    EXPECT_3D(image(m, {0, 1, 0}), -6.1232343e-17f, 3.7493998e-33f, 1.0f);
}

// The values shown with eight digits do not always name one float; where
// they do not, the entry is written as the exact float that the products give.
TEST_F(Matrices, FrameMatrixForAngle30) {
    cadre(30);
    const float attendu[4][4] = {
        {0.625f, 0.64951903f, -0.43301269f, 0},
        {-0.43301269f, 0.75f, 0.5f, 0},
        {0.64951903f, -0x1.fffffcp-4f, 0.75f, 0}, // prints as -0.12499999
        {0, 0, -100, 1},
    };
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(matrice[i][j], attendu[i][j]) << i << "," << j;
        }
    }
}

TEST_F(Matrices, FrameMatrixForAngle90KeepsTheTinyValues) {
    cadre(90);
    const float attendu[4][4] = {
        {-1, 1.2246469e-16f, -6.1232343e-17f, 0},
        {-6.1232343e-17f, 3.7493998e-33f, 1, 0},
        {1.2246469e-16f, 1, 3.7493998e-33f, 0},
        {0, 0, -100, 1},
    };
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(matrice[i][j], attendu[i][j]) << i << "," << j;
        }
    }
}

TEST_F(Matrices, AnglesOutsideTheTablesAreReducedModulo360) {
    struct Cas {
        std::int16_t donne, reduit;
    };
    const Cas cas[] = {
        {360, 0}, {361, 1}, {719, 359}, {-1, 359}, {-90, 270}, {-360, 0}, {32767, 7}, {-32768, 352},
    };
    for (const Cas& c : cas) {
        for (int axe = 0; axe < 3; ++axe) {
            SCOPED_TRACE(::testing::Message() << c.donne << " on axis " << axe);
            std::int16_t d[3] = {0, 0, 0};
            std::int16_t r[3] = {0, 0, 0};
            d[axe] = c.donne;
            r[axe] = c.reduit;
            _mat4x4 m;
            _mat4x4 attendu;
            ident_matrice(m);
            ident_matrice(attendu);
            rotation(m, d[0], d[1], d[2]);
            rotation(attendu, r[0], r[1], r[2]);
            EXPECT_TRUE(memes_bits(m, attendu));
        }
    }
}

} // namespace
} // namespace toupie
