// The 256-colour terminal's entry for each colour of the program's palette.
#include "platform/terminal/couleurs_256.h"

#include <gtest/gtest.h>

#include "platform/affichage.h"
#include "tests/support/niveaux.h"

namespace toupie::plateforme {
namespace {

// The 64 darkest entries of the animation's palette (entry i is blue i*63/192
// of 63): black while the blue is too dark to tell, then the cube's darkest
// blue (#00005f, 17); never a grey of the ramp (232..255).
constexpr int SOMBRES[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // blue 0..4
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, // 5..9
    16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 17, 17, 17, // 10..14
    17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, // 15..20
};

TEST(Couleurs256, LesBleusSombresRestentBleusOuNoirs) {
    for (int i = 0; i < 64; ++i) {
        const std::uint8_t b = test::NIVEAU_8[i * 63 / 192];
        EXPECT_EQ(index_256(0, 0, b), SOMBRES[i]) << "entry " << i << ", blue " << int(b);
    }
}

TEST(Couleurs256, ChaqueEntreeDuCubeEtDesGrisSeRetrouve) {
    for (int i = 16; i < 256; ++i) {
        int c[3];
        couleur_256(i, c);
        EXPECT_EQ(index_256(c[0], c[1], c[2]), i);
    }
}

TEST(Couleurs256, LesTeintesSontGardees) {
    struct Cas {
        int r, g, b, index;
    };
    const Cas cas[] = {
        {0, 0, 40, 16},       // too dark for a hue: black, not the grey #080808
        {0, 0, 60, 17},       // a dark blue: #00005f, not the grey #121212 (233)
        {40, 40, 40, 235},    // a grey stays a grey (#262626)
        {128, 128, 128, 244}, //
        {0, 0, 255, 21},      // pure blue
        {255, 0, 0, 196},     // pure red
        {250, 250, 255, 231}, // the palette's last entries: white
    };
    for (const Cas& c : cas)
        EXPECT_EQ(index_256(c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
}

} // namespace
} // namespace toupie::plateforme
