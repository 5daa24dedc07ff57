// The frame set-up and the frame matrix of the animation, against values
// worked out by hand (not against the geometry functions that build them).
#include "app/image.h"

#include <gtest/gtest.h>

#include "geometry/matrice.h"
#include "geometry/vecteur.h"
#include "platform/vga.h"
#include "render/dessin.h"

namespace toupie {
namespace {

void attend_matrice(const float attendu[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(matrice[i][j], attendu[i][j]) << i << "," << j;
}

TEST(Image, MatriceDeLImageTourneDuMemeAngleSurLesTroisAxesPuisRecule) {
    prepare_image();
    matrice_image(0);
    const float zero[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -100, 1}};
    attend_matrice(zero);

    // Where eight digits do not name one float, the exact float is written.
    matrice_image(30);
    const float trente[4][4] = {
        {0.625f, 0.64951903f, -0.43301269f, 0},
        {-0.43301269f, 0.75f, 0.5f, 0},
        {0.64951903f, -0x1.fffffcp-4f, 0.75f, 0},
        {0, 0, -100, 1},
    };
    attend_matrice(trente);

    matrice_image(90); // the tiny values of cos 90 are kept, not rounded to 0
    const float nonante[4][4] = {
        {-1, 1.2246469e-16f, -6.1232343e-17f, 0},
        {-6.1232343e-17f, 3.7493998e-33f, 1, 0},
        {1.2246469e-16f, 1, 3.7493998e-33f, 0},
        {0, 0, -100, 1},
    };
    attend_matrice(nonante);
}

TEST(Image, LaPreparationChargeLaPaletteLesTablesEtLaLumiere) {
    outp(PORT_DAC_INDEX, 0);
    for (int i = 0; i < 768; ++i)
        outp(PORT_DAC_DONNEES, 7);
    SinTable[90] = 0;
    lumiere = {0, 0, 1};
    prepare_image();
    const struct {
        int i, r, g, b;
    } entrees[] = {
        {0, 0, 0, 0}, {20, 0, 0, 6}, {191, 0, 0, 62}, {192, 0, 0, 63}, {255, 63, 63, 63}};
    for (const auto& e : entrees) {
        EXPECT_EQ(palette_dac()[e.i][0], e.r) << e.i;
        EXPECT_EQ(palette_dac()[e.i][1], e.g) << e.i;
        EXPECT_EQ(palette_dac()[e.i][2], e.b) << e.i;
    }
    EXPECT_EQ(SinTable[90], 1.0f);
    EXPECT_EQ(lumiere.x, 0.0f);
    EXPECT_EQ(lumiere.y, 0.0f);
    EXPECT_EQ(lumiere.z, 1.0f);
}

} // namespace
} // namespace toupie
