// Object drawing: orientation test, depth key, colour, back-to-front order.
#include "render/dessin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "geometry/matrice.h"
#include "geometry/transforme.h"
#include "geometry/vecteur.h"
#include "render/tampon.h"

namespace toupie {
namespace {

unsigned char pixel(int x, int y) {
    return static_cast<unsigned char>(virtuel[y * 320 + x]);
}

class Dessin : public testing::Test {
  protected:
    void SetUp() override {
        unObjet = _objet{};
        lumiere = {0, 0, 1};
        efface_virtuel();
    }
    // A vertex given straight by its screen point and its depth.
    std::int16_t sommet(std::int16_t x, std::int16_t y, float z = -100) {
        const std::int16_t n = unObjet.nbsommet++;
        unObjet.sommet[n].ecran = {x, y};
        unObjet.sommet[n].monde = {0, 0, z};
        return n;
    }
    std::int16_t face(std::int16_t a, std::int16_t b, std::int16_t c, _3D normale = {0, 0, 1}) {
        const std::int16_t n = unObjet.nbpolygone++;
        unObjet.poly[n] = {a, b, c, 0, 0, normale};
        return n;
    }
    static int pixels_allumes() {
        return static_cast<int>(
            std::count_if(virtuel, virtuel + TAILLE_TAMPON, [](char c) { return c != 0; }));
    }
};

TEST_F(Dessin, SeulesLesFacesDansLeSensDesAiguillesDUneMontreSontDessinees) {
    const auto o = sommet(0, 0), x = sommet(10, 0), y = sommet(0, 10);
    face(o, y, x);                  // anticlockwise on the screen: +100
    face(o, x, x);                  // collinear: 0
    const auto vue = face(o, x, y); // clockwise: -100
    dessine_objet();
    EXPECT_EQ(ordre[0], vue); // the only entry: neither of the others got one
    EXPECT_FLOAT_EQ(unObjet.poly[vue].z, -300);
    EXPECT_EQ(unObjet.poly[vue].col, 235);
    EXPECT_EQ(unObjet.poly[0].col, 0); // nothing of a hidden face is written
    EXPECT_EQ(unObjet.poly[0].z, 0);
    EXPECT_EQ(unObjet.poly[1].col, 0);
    EXPECT_EQ(pixels_allumes(), 45); // rows 0 to 9 of the face, 9 down to 0 pixels
    EXPECT_EQ(pixel(0, 0), 235);
    EXPECT_EQ(pixel(8, 0), 235);
    EXPECT_EQ(pixel(9, 0), 0);
}

TEST_F(Dessin, AucuneFaceVisibleRienNEstDessine) {
    const auto o = sommet(0, 0), x = sommet(10, 0), y = sommet(0, 10);
    face(o, y, x);
    ordre[0] = 42;
    dessine_objet();
    EXPECT_EQ(ordre[0], 42);
    EXPECT_EQ(pixels_allumes(), 0);
}

TEST_F(Dessin, LOrientationEstExactePourDesPointsSatures) {
    // 65535 * 65535 does not fit 32 bits; a wrapped product would hide this face.
    const auto a = sommet(-32768, -32768), b = sommet(32767, -32768), c = sommet(0, 32767);
    face(a, b, c);
    face(a, c, b);
    dessine_objet();
    EXPECT_EQ(ordre[0], 0);
    EXPECT_EQ(unObjet.poly[1].col, 0);
    EXPECT_EQ(pixels_allumes(), TAILLE_TAMPON); // the visible part of it covers the picture
}

TEST_F(Dessin, UneFaceGrandeCommeLEcranEstDessinee) {
    face(sommet(0, 0), sommet(300, 0), sommet(0, 199));
    dessine_objet();
    EXPECT_EQ(unObjet.poly[0].col, 235);
    EXPECT_EQ(pixel(0, 0), 235);
    EXPECT_EQ(pixel(298, 0), 0);
    EXPECT_EQ(pixel(0, 197), 235);
    EXPECT_EQ(pixel(1, 197), 0);
    EXPECT_EQ(pixel(0, 198), 0); // its last row ends on column 0: empty
}

TEST_F(Dessin, CouleurSelonLAngleAvecLaLumiere) {
    struct Cas {
        float angle;
        unsigned char col;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Cas table[] = {{-1, 20},
                         {-0.3F, 20},
                         {0, 20},
                         {0.1F, 41},
                         {0.25F, 73},
                         {0.5F, 127},
                         {0.75F, 181},
                         {1, 235},
                         // 215 x angle + 20 is 136.99999 in double; in float it rounds to 137
                         {0x1.169f8cp-1F, 136},
                         // not unit: no normal at all, or a longer one, stay in the ramp
                         {nan, 20},
                         {1.5F, 235}};
    const auto o = sommet(0, 0), x = sommet(10, 0), y = sommet(0, 10);
    for (const auto& c : table) {
        face(o, x, y, {0, 0, c.angle});
    }
    dessine_objet();
    for (std::size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(unObjet.poly[i].col, table[i].col) << "angle " << table[i].angle;
    }
}

TEST_F(Dessin, LaCleEstLaSommeDesTroisZEnDoubleDansLOrdre) {
    // In float, 1 + 2^-24 + 2^-24 stays 1.
    face(sommet(0, 0, 1), sommet(10, 0, 0x1p-24F), sommet(0, 10, 0x1p-24F));
    // (za + zb) + zc: 1e30 - 1e30 first, then 1; adding 1 to -1e30 first gives 0.
    face(sommet(0, 0, 1e30F), sommet(10, 0, -1e30F), sommet(0, 10, 1));
    dessine_objet();
    EXPECT_EQ(unObjet.poly[0].z, 1 + 0x1p-23F);
    EXPECT_EQ(unObjet.poly[1].z, 1.0F);
}

TEST_F(Dessin, UneFaceCacheeGardeLaCleEtLaCouleurDeSaDerniereImage) {
    const auto o = sommet(0, 0), x = sommet(10, 0), y = sommet(0, 10);
    face(o, x, y, {0, 0, 0.5F});
    dessine_objet();
    ASSERT_EQ(unObjet.poly[0].col, 127);
    // The next frame it has turned away: nothing of it is written.
    unObjet.sommet[x].ecran = {0, 10};
    unObjet.sommet[y].ecran = {10, 0};
    unObjet.poly[0].normale = {0, 0, 1};
    efface_virtuel();
    dessine_objet();
    EXPECT_EQ(unObjet.poly[0].col, 127);
    EXPECT_FLOAT_EQ(unObjet.poly[0].z, -300);
    EXPECT_EQ(pixels_allumes(), 0);
}

TEST_F(Dessin, LaLumiereEstLueEtNonSupposee) {
    lumiere = {1, 0, 0};
    face(sommet(0, 0), sommet(10, 0), sommet(0, 10), {0.5F, 0, 0.5F});
    dessine_objet();
    EXPECT_EQ(unObjet.poly[0].col, 127);
}

TEST_F(Dessin, LesFacesSontDessineesDuFondVersLAvant) {
    // Three faces on the same pixels, keys 3, 1 and 2 (sums of their vertices' z).
    const float z[] = {1, 1.0F / 3, 2.0F / 3};
    const float angles[] = {0.25F, 0.5F, 0.75F}; // colours 73, 127, 181
    for (int f = 0; f < 3; ++f) {
        face(sommet(20, 20, z[f]), sommet(60, 20, z[f]), sommet(20, 60, z[f]), {0, 0, angles[f]});
    }
    dessine_objet();
    EXPECT_EQ(ordre[0], 1);
    EXPECT_EQ(ordre[1], 2);
    EXPECT_EQ(ordre[2], 0);
    EXPECT_EQ(pixel(21, 21), 73); // face 0, the nearest, painted last
}

TEST_F(Dessin, DesClesEgalesGardentLOrdreDesFaces) {
    const auto a = sommet(20, 20), b = sommet(60, 20), c = sommet(20, 60);
    face(a, b, c, {0, 0, 0.25F});
    face(a, b, c, {0, 0, 0.5F});
    dessine_objet();
    EXPECT_EQ(ordre[0], 0);
    EXPECT_EQ(ordre[1], 1);
    EXPECT_EQ(pixel(21, 21), 127); // face 1 drawn after face 0
}

TEST_F(Dessin, TrierFacesEstUnTriStableParCleCroissante) {
    const std::vector<std::vector<float>> cles = {
        {},
        {5},
        {2, 1},
        {3, 1, 2},
        {1, 1, 1, 1},
        {4, 2, 4, 1, 2, 3, 1, 4, -7, 0, -0.0F, 2},
        [] { // the longest: 150 keys in reverse order
            std::vector<float> v(MAX_POLYGONES);
            for (std::size_t i = 0; i < v.size(); ++i)
                v[i] = static_cast<float>(v.size() - i);
            return v;
        }(),
        [] { // 150 keys with many ties
            std::vector<float> v(MAX_POLYGONES);
            for (std::size_t i = 0; i < v.size(); ++i)
                v[i] = static_cast<float>((i * 37) % 11);
            return v;
        }(),
    };
    for (const auto& k : cles) {
        SCOPED_TRACE(testing::Message() << k.size() << " keys");
        std::vector<std::int16_t> attendu(k.size());
        for (std::size_t i = 0; i < k.size(); ++i) {
            unObjet.poly[i].z = k[i];
            ordre[i] = static_cast<std::int16_t>(i);
            attendu[i] = static_cast<std::int16_t>(i);
        }
        const bool reste = k.size() < MAX_POLYGONES;
        if (reste) ordre[k.size()] = 99;
        std::stable_sort(attendu.begin(), attendu.end(),
                         [&](auto p, auto q) { return k[p] < k[q]; });
        trier_faces(static_cast<std::int16_t>(k.size()));
        EXPECT_TRUE(std::equal(attendu.begin(), attendu.end(), ordre));
        if (reste) {
            EXPECT_EQ(ordre[k.size()], 99); // past nb: untouched
        }
    }
}

TEST_F(Dessin, DesIndicesHorsDeLObjetNeSontPasLus) {
    const auto o = sommet(0, 0), x = sommet(10, 0), y = sommet(0, 10);
    face(o, x, 75);
    face(-1, x, y);
    face(o, x, 3); // beyond nbsommet, inside the array
    const auto bonne = face(o, x, y);
    dessine_objet();
    EXPECT_EQ(ordre[0], bonne);
    EXPECT_EQ(pixels_allumes(), 45);
}

// With the frame of the animation at angle 0: one face facing the viewer,
// from its model positions through transformation and normals to the picture.
TEST_F(Dessin, UneFaceDeFaceALAngleZero) {
    precalc();
    unObjet.nbsommet = 3;
    unObjet.sommet[0].local = {0, 0, 0};
    unObjet.sommet[1].local = {10, 0, 0};
    unObjet.sommet[2].local = {0, 10, 0};
    face(0, 1, 2);
    face(0, 2, 1);
    ident_matrice(matrice);
    echelle(matrice, 1, 1, 1);
    rotation(matrice, 0, 0, 0);
    translation(matrice, 0, 0, -100);
    transformation(matrice);
    calcnormal();
    dessine_objet();
    EXPECT_EQ(unObjet.sommet[1].ecran.x, 135);
    EXPECT_EQ(unObjet.sommet[2].ecran.y, 75);
    EXPECT_EQ(ordre[0], 0);
    EXPECT_FLOAT_EQ(unObjet.poly[0].z, -300);
    EXPECT_EQ(unObjet.poly[0].col, 235);
    EXPECT_EQ(unObjet.poly[1].col, 0); // b and c exchanged: turned away
    EXPECT_EQ(pixel(159, 76), 235);
    EXPECT_EQ(pixel(140, 99), 235);
    EXPECT_EQ(pixel(160, 99), 0); // column x2 of each span stays black
}

} // namespace
} // namespace toupie
