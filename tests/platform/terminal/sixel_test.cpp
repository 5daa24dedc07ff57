// Sixel pictures decoded by a decoder that is not ours (libsixel) and compared
// pixel for pixel with the frame scaled by nearest neighbour.
#include "platform/terminal/sixel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <sixel/sixel.h>
}

#include "platform/vga.h"
#include "tests/support/ecran_x.h"
#include "tests/support/niveaux.h"
#include "tests/support/terminal.h"
#include "tests/support/xvfb.h"

namespace toupie::plateforme {
namespace {

struct Decodee {
    int largeur = 0, hauteur = 0, couleurs = 0;
    std::vector<unsigned char> pixels, palette; // indices; 3 bytes a colour
};

Decodee decode(const std::string& s) {
    Decodee d;
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    sixel_allocator_t* a = nullptr;
    EXPECT_EQ(sixel_allocator_new(&a, nullptr, nullptr, nullptr, nullptr), SIXEL_OK);
    std::string copie = s;
    const SIXELSTATUS st = sixel_decode_raw(reinterpret_cast<unsigned char*>(copie.data()),
                                            static_cast<int>(copie.size()), &pixels, &d.largeur,
                                            &d.hauteur, &palette, &d.couleurs, a);
    EXPECT_EQ(st, SIXEL_OK);
    if (st == SIXEL_OK) {
        d.pixels.assign(pixels, pixels + static_cast<std::size_t>(d.largeur) * d.hauteur);
        d.palette.assign(palette, palette + 3 * d.couleurs);
    }
    sixel_allocator_free(a, pixels);
    sixel_allocator_free(a, palette);
    sixel_allocator_unref(a);
    return d;
}

std::mt19937 hasard(11);

struct Source {
    std::vector<unsigned char> image = std::vector<unsigned char>(LARGEUR_VGA * HAUTEUR_VGA);
    Palette palette{};
};

Source au_hasard(int couleurs) {
    Source s;
    for (auto& c : s.palette)
        for (auto& v : c)
            v = static_cast<std::uint8_t>(hasard() % 64);
    // Blocks of a colour, as faces are, and lone pixels.
    for (int y = 0; y < HAUTEUR_VGA; ++y)
        for (int x = 0; x < LARGEUR_VGA; ++x)
            s.image[y * LARGEUR_VGA + x] = static_cast<unsigned char>(
                hasard() % 8 == 0 ? hasard() % couleurs : (x / 7 + y / 5 * 3) % couleurs);
    return s;
}

// The decoded picture against the frame: each pixel the frame's index at the
// source pixel under its centre, each colour its register within 1 of 255.
void compare(const Decodee& d, const Source& s, const Cadre& c) {
    ASSERT_GE(d.largeur, c.dx + c.largeur);
    ASSERT_GE(d.hauteur, c.dy + c.hauteur);
    int fautes = 0;
    for (int y = 0; y < c.hauteur; ++y) {
        for (int x = 0; x < c.largeur; ++x) {
            const int sx = static_cast<int>((2 * x + 1) * 320LL / (2 * c.largeur));
            const int sy = static_cast<int>((2 * y + 1) * 200LL / (2 * c.hauteur));
            const unsigned char attendu = s.image[sy * LARGEUR_VGA + sx];
            const unsigned char vu =
                d.pixels[static_cast<std::size_t>(c.dy + y) * d.largeur + c.dx + x];
            if (vu != attendu && fautes++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): register " << int(vu)
                              << ", the frame has " << int(attendu);
        }
    }
    EXPECT_EQ(fautes, 0);
    bool utilise[256]{};
    for (auto i : s.image)
        utilise[i] = true;
    for (int i = 0; i < 256; ++i) {
        if (!utilise[i]) continue;
        ASSERT_LT(i, d.couleurs);
        for (int k = 0; k < 3; ++k) {
            const int attendu = test::NIVEAU_8[s.palette[i][k]];
            EXPECT_NEAR(d.palette[3 * i + k], attendu, 1)
                << "register " << i << ", channel " << k << ", level " << int(s.palette[i][k])
                << ", percent " << int(pourcent_sixel(s.palette[i][k]));
        }
    }
}

TEST(Sixel, ChaqueNiveauEnPourcentRevientAuMemeHuitBits) {
    for (int v = 0; v < 64; ++v) {
        const int p = pourcent_sixel(static_cast<std::uint8_t>(v));
        ASSERT_LE(p, 100);
        const int attendu = test::NIVEAU_8[v];
        // Rounded, as libsixel does; and as xterm does, through 16 bits.
        EXPECT_NEAR((p * 255 + 50) / 100, attendu, 1) << "level " << v;
        EXPECT_NEAR(p * 65535 / 100 >> 8, attendu, 1) << "level " << v;
        if (v > 0) {
            EXPECT_GT(p, pourcent_sixel(static_cast<std::uint8_t>(v - 1))) << "level " << v;
        }
    }
    EXPECT_EQ(pourcent_sixel(0), 0);
    EXPECT_EQ(pourcent_sixel(63), 100);
}

TEST(Sixel, LImageDecodeeEstLaTrameAgrandie) {
    const Cadre cadres[] = {
        {960, 720, 0, 0}, // three times
        {480, 312, 0, 0}, // xterm as a VT340 at 80x24: not a whole ratio
        {320, 200, 0, 0}, // the frame itself
        {100, 75, 0, 0},  // smaller than the frame
        {7, 5, 0, 0},     // tiny, less than a band
        {416, 312, 3, 4}, // margins within a cell
    };
    for (const Cadre& c : cadres) {
        SCOPED_TRACE(std::to_string(c.largeur) + "x" + std::to_string(c.hauteur));
        const Source s = au_hasard(c.largeur > 300 ? 256 : 17);
        std::string sortie;
        encode_sixel(sortie, s.image.data(), s.palette, c);
        compare(decode(sortie), s, c);
    }
}

// The part of a picture from a row of cells down: an image of its own, as
// high as that part, each row the frame's row at the same place in the whole.
TEST(Sixel, LaFinDUneImageDepuisUneRangee) {
    struct Cas {
        Cadre cadre;
        int y_debut;
    };
    const Cas cas[] = {
        {{640, 400, 0, 0}, 104}, // cells of 13 pixels: from the ninth row of cells
        {{398, 299, 5, 10}, 13}, // the blank rows above are past
        {{398, 299, 5, 10}, 6},  // within them: the rest of them is still blank
        {{100, 75, 0, 0}, 74},   // the last row alone
    };
    for (const Cas& k : cas) {
        const Cadre& c = k.cadre;
        SCOPED_TRACE(std::to_string(c.largeur) + "x" + std::to_string(c.hauteur) + " from " +
                     std::to_string(k.y_debut));
        const Source s = au_hasard(40);
        std::string sortie;
        encode_sixel(sortie, s.image.data(), s.palette, c, k.y_debut);
        const Decodee d = decode(sortie);
        const int hauteur = c.dy + c.hauteur - k.y_debut;
        EXPECT_NE(sortie.find("\"1;1;" + std::to_string(c.dx + c.largeur) + ";" +
                              std::to_string(hauteur) + "#"),
                  std::string::npos);
        ASSERT_GE(d.hauteur, hauteur);
        int fautes = 0;
        for (int y = std::max(0, c.dy - k.y_debut); y < hauteur; ++y)
            for (int x = 0; x < c.largeur; ++x) {
                const int sy = (2 * (y + k.y_debut - c.dy) + 1) * 200 / (2 * c.hauteur),
                          sx = (2 * x + 1) * 320 / (2 * c.largeur);
                if (d.pixels[static_cast<std::size_t>(y) * d.largeur + c.dx + x] !=
                        s.image[sy * LARGEUR_VGA + sx] &&
                    fautes++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
            }
        EXPECT_EQ(fautes, 0);
    }
}

} // namespace
} // namespace toupie::plateforme

namespace toupie::plateforme {
namespace {

// What xterm makes of the percentages: a picture of 64 bands, band k of
// colour (k, 63 - k, k), shown by xterm as a VT340 and read back from the
// screen: each channel of each level within 1 of the monitor's 8 bits.
TEST(Sixel, XtermRendLesSoixanteQuatreNiveaux) {
    if (!test::outil("xterm") || !test::outil("xdotool") || !test::outil("xwd"))
        GTEST_SKIP() << "xterm, xdotool or xwd missing";
    const test::ServeurX x("640x480");
    ASSERT_FALSE(x.display.empty());
    Source s;
    for (int k = 0; k < 64; ++k) {
        s.palette[k][0] = s.palette[k][2] = static_cast<std::uint8_t>(k);
        s.palette[k][1] = static_cast<std::uint8_t>(63 - k);
    }
    for (int y = 0; y < HAUTEUR_VGA; ++y)
        for (int c = 0; c < LARGEUR_VGA; ++c)
            s.image[static_cast<std::size_t>(y * LARGEUR_VGA + c)] =
                static_cast<unsigned char>(c / 5);
    std::string sortie = "\x1b[?25l\x1b[2J\x1b[H";
    encode_sixel(sortie, s.image.data(), s.palette, {320, 200, 0, 0});
    test::Dossier d;
    const std::string f = d.ecrit("bandes.six", sortie);
    test::TerminalX t(x.display,
                      {"xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-bg",
                       "white", "-fg", "black", "-geometry", "80x24+0+0", "-e", "/bin/sh", "-c",
                       "cat " + f + "; sleep 30"},
                      {});
    ASSERT_TRUE(test::xdotool(x.display, "search --sync --class xterm"));
    std::optional<test::Boite> b;
    std::optional<test::Capture> c;
    for (int essai = 0; essai < 20; ++essai) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        c = test::capture(x.display, d);
        const auto w = test::fenetre(x.display, "xterm");
        ASSERT_TRUE(c && w);
        b = test::boite(*c, *w);
        if (b->largeur == 320 && b->hauteur == 200) break;
    }
    ASSERT_EQ(b->largeur, 320);
    ASSERT_EQ(b->hauteur, 200);
    for (int k = 0; k < 64; ++k) {
        const std::uint32_t p = c->at(b->x0 + 5 * k + 2, b->y0 + 100);
        const int vu[3] = {int(p >> 16), int((p >> 8) & 0xFF), int(p & 0xFF)};
        for (int canal = 0; canal < 3; ++canal)
            EXPECT_NEAR(vu[canal], test::NIVEAU_8[s.palette[k][canal]], 1)
                << "level " << int(s.palette[k][canal]) << ", percent "
                << int(pourcent_sixel(s.palette[k][canal]));
    }
}

} // namespace
} // namespace toupie::plateforme
