// Frame buffers and palette: hline, the clear, the present, the colour registers.
#include "render/tampon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/vga.h"

namespace toupie {
namespace {

unsigned char cellule(int x, int y) {
    return static_cast<unsigned char>(virtuel[y * 320 + x]);
}

TEST(Tampon, ObtenuAvantMainUnBlocAPartDeLaMemoireVideo) {
    ASSERT_NE(virtuel, nullptr);
    std::memset(memoire_video, 0x11, TAILLE_VGA);
    std::memset(virtuel, 0x22, TAILLE_TAMPON); // the sanitizer sees a block too small
    EXPECT_EQ(static_cast<unsigned char>(memoire_video[0]), 0x11);
    EXPECT_EQ(static_cast<unsigned char>(memoire_video[TAILLE_VGA - 1]), 0x11);
    EXPECT_EQ(static_cast<unsigned char>(virtuel[TAILLE_TAMPON - 1]), 0x22);
}

TEST(Tampon, SansMemoireLeProgrammeLeDitEtSArrete) {
    char bloc[1];
    EXPECT_EQ(exige_tampon(bloc), bloc);
    EXPECT_EXIT(exige_tampon(nullptr), testing::ExitedWithCode(EXIT_FAILURE),
                "toupie : mémoire insuffisante pour l'image \\(64000 octets\\)");
}

struct CasHline {
    std::int16_t x1, x2, y;
    int rangee, debut, fin; // the cells expected at coul: row `rangee`, columns debut to fin - 1
};

// rangee -1: nothing at all is written.
const CasHline cas_hline[] = {
    {10, 10, 3, -1, 0, 0},          // empty span
    {10, 11, 3, 3, 10, 11},         // one pixel, column x2 left alone
    {0, 320, 5, 5, 0, 320},         // a whole row, nothing of rows 4 and 6
    {0, 320, 199, 199, 0, 320},     // ends on the last cell of the buffer
    {0, 320, 0, 0, 0, 320},         // starts on the first
    {-5, 3, 0, 0, 0, 3},            // cut at the left
    {315, 400, 199, 199, 315, 320}, // cut at the right
    {-32768, 32767, 100, 100, 0, 320},
    {12, 4, 50, -1, 0, 0},    // reversed ends: nothing
    {-10, 0, 10, -1, 0, 0},   // wholly left of the picture
    {320, 330, 10, -1, 0, 0}, // wholly right of it
    {0, 320, -1, -1, 0, 0},   // rows above and below
    {0, 320, 200, -1, 0, 0},
    {0, 320, -32768, -1, 0, 0},
    {0, 320, 32767, -1, 0, 0},
};

TEST(Tampon, HlineRemplitLaPartieVisibleDeLaPlage) {
    for (const auto& c : cas_hline) {
        SCOPED_TRACE(testing::Message() << "hline(" << c.x1 << ", " << c.x2 << ", " << c.y << ")");
        efface_virtuel();
        hline(c.x1, c.x2, c.y, 77);
        int differences = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const bool dedans = y == c.rangee && x >= c.debut && x < c.fin;
                differences += cellule(x, y) != (dedans ? 77 : 0);
            }
        }
        EXPECT_EQ(differences, 0);
    }
}

TEST(Tampon, EffaceMetToutAZero) {
    std::memset(virtuel, 0xAB, TAILLE_TAMPON);
    efface_virtuel();
    for (int i = 0; i < TAILLE_TAMPON; ++i)
        ASSERT_EQ(virtuel[i], 0) << "cell " << i;
}

TEST(Tampon, AfficheCopieToutLeTamponALEcran) {
    for (int i = 0; i < TAILLE_TAMPON; ++i)
        virtuel[i] = static_cast<char>(i * 7 + i / 320);
    std::memset(memoire_video, 0, TAILLE_VGA);
    affiche_virtuel();
    EXPECT_EQ(std::memcmp(memoire_video, virtuel, TAILLE_TAMPON), 0);
}

TEST(Tampon, SetpalEcritLIndexPuisRougeVertBleu) {
    preparepal();
    // Leave the DAC in the middle of an entry: setpal must start afresh with its index.
    outp(PORT_DAC_INDEX, 100);
    outp(PORT_DAC_DONNEES, 9);
    setpal(7, 1, 2, 3);
    const auto& dac = palette_dac();
    EXPECT_EQ(dac[7][0], 1);
    EXPECT_EQ(dac[7][1], 2);
    EXPECT_EQ(dac[7][2], 3);
    EXPECT_EQ(dac[8][2], 2); // the neighbours keep the ramp: (8 * 63) / 192
    EXPECT_EQ(dac[6][2], 1);
}

TEST(Tampon, PreparepalChargeLesDeuxRampes) {
    struct Entree {
        int i, r, g, b;
    };
    const Entree table[] = {{0, 0, 0, 0},    {3, 0, 0, 0},      {4, 0, 0, 1},     {20, 0, 0, 6},
                            {100, 0, 0, 32}, {189, 0, 0, 62},   {191, 0, 0, 62},  {192, 0, 0, 63},
                            {200, 8, 8, 63}, {235, 43, 43, 63}, {255, 63, 63, 63}};
    outp(PORT_DAC_INDEX, 0); // junk in every entry first
    for (int i = 0; i < 256 * 3; ++i)
        outp(PORT_DAC_DONNEES, 33);
    preparepal();
    const auto& dac = palette_dac();
    for (const auto& e : table) {
        SCOPED_TRACE(testing::Message() << "entry " << e.i);
        EXPECT_EQ(dac[e.i][0], e.r);
        EXPECT_EQ(dac[e.i][1], e.g);
        EXPECT_EQ(dac[e.i][2], e.b);
    }
    // Between the telling entries too, every entry has been written: blue
    // climbs by steps of at most one, red and green follow each other.
    for (int i = 1; i < 192; ++i) {
        EXPECT_EQ(dac[i][0], 0);
        EXPECT_EQ(dac[i][1], 0);
        EXPECT_LE(dac[i][2] - dac[i - 1][2], 1) << i;
        EXPECT_GE(dac[i][2], dac[i - 1][2]) << i;
    }
    for (int i = 192; i < 256; ++i) {
        EXPECT_EQ(dac[i][0], i - 192);
        EXPECT_EQ(dac[i][1], i - 192);
        EXPECT_EQ(dac[i][2], 63);
    }
}

} // namespace
} // namespace toupie
