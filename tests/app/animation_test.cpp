// The animation in real terminals under a virtual X server: xterm as a VT340
// (sixel), kitty (its graphics protocol) and plain xterm (half blocks, 24-bit
// colour as it says). A screenshot of the window is compared with the frame
// the viewer draws, scaled by nearest neighbour, at the angle it shows.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/image.h"
#include "geometry/vecteur.h"
#include "model/asc.h"
#include "platform/affichage.h"
#include "platform/vga.h"
#include "render/dessin.h"
#include "render/tampon.h"
#include "tests/support/ecran_x.h"
#include "tests/support/niveaux.h"
#include "tests/support/terminal.h"
#include "tests/support/xvfb.h"

namespace toupie {
namespace {

using namespace std::chrono_literals;
using test::Boite;
using test::Capture;
using test::capture;
using test::Dossier;
using test::fenetre;
using test::outil;
using test::tape;
using test::TerminalX;
using test::xdotool;

// Every frame of the viewer's model at each angle, in 8-bit colours.
struct Trames {
    std::vector<std::vector<std::uint32_t>> images; // 320x200 each
};

const Trames& trames() {
    static Trames t;
    if (!t.images.empty()) return t;
    loadASC(TOUPIE_MODELS_DIR "/cube.asc");
    preparepal();
    precalc();
    normalise(&lumiere);
    const auto& p = palette_dac();
    for (int a = 0; a < 360; ++a) {
        compose_image(static_cast<std::int16_t>(a));
        std::vector<std::uint32_t> v(LARGEUR_VGA * HAUTEUR_VGA);
        for (int i = 0; i < LARGEUR_VGA * HAUTEUR_VGA; ++i) {
            const auto& c = p[static_cast<unsigned char>(virtuel[i])];
            v[static_cast<std::size_t>(i)] = std::uint32_t(test::NIVEAU_8[c[0]]) << 16 |
                                             std::uint32_t(test::NIVEAU_8[c[1]]) << 8 |
                                             test::NIVEAU_8[c[2]];
        }
        t.images.push_back(std::move(v));
    }
    return t;
}

bool proches(std::uint32_t a, std::uint32_t b, int ecart) {
    for (int k = 0; k < 24; k += 8) {
        const int d = int((a >> k) & 0xFF) - int((b >> k) & 0xFF);
        if (d > ecart || d < -ecart) return false;
    }
    return true;
}

// The angle whose frame, scaled into `b` by nearest neighbour, is what the
// screen shows, each channel within `ecart`; -1 if none.
int angle_montre(const Capture& c, const Boite& b, int ecart) {
    const auto& t = trames();
    for (int a = 0; a < 360; ++a) {
        const auto& f = t.images[static_cast<std::size_t>(a)];
        bool bon = true;
        for (int y = 0; y < b.hauteur && bon; ++y) {
            const int sy = (2 * y + 1) * HAUTEUR_VGA / (2 * b.hauteur);
            for (int x = 0; x < b.largeur && bon; ++x) {
                const int sx = (2 * x + 1) * LARGEUR_VGA / (2 * b.largeur);
                bon = proches(c.at(b.x0 + x, b.y0 + y),
                              f[static_cast<std::size_t>(sy * LARGEUR_VGA + sx)], ecart);
            }
        }
        if (bon) return a;
    }
    return -1;
}

// The same for half blocks (cells of 6x13 pixels): in each cell, the upper
// pixel's colour at its top, the lower one's at its bottom, exact.
int angle_demi_blocs(const Capture& c, const Boite& b) {
    const int colonnes = b.largeur / 6, rangees = b.hauteur / 13;
    const auto& t = trames();
    for (int a = 0; a < 360; ++a) {
        const auto& f = t.images[static_cast<std::size_t>(a)];
        bool bon = true;
        for (int r = 0; r < rangees && bon; ++r)
            for (int col = 0; col < colonnes && bon; ++col) {
                const int sx = (2 * col + 1) * LARGEUR_VGA / (2 * colonnes);
                const int haut = (4 * r + 1) * HAUTEUR_VGA / (4 * rangees);
                const int bas = (4 * r + 3) * HAUTEUR_VGA / (4 * rangees);
                const int x = b.x0 + col * 6 + 3, y = b.y0 + r * 13;
                bon = c.at(x, y + 1) == f[static_cast<std::size_t>(haut * LARGEUR_VGA + sx)] &&
                      c.at(x, y + 11) == f[static_cast<std::size_t>(bas * LARGEUR_VGA + sx)];
            }
        if (bon) return a;
    }
    return -1;
}

struct CasTerminal {
    const char* nom;
    std::vector<std::string> argv; // the terminal, then the command it runs
    std::vector<std::string> env;
    const char* classe; // its window's class, for xdotool
    int ecart;          // what the terminal's colour rounding may give
    bool demi_blocs;
    // Where the picture is in the text area (on the screen, all that is not
    // the terminal's white: the area around the picture has its border colour).
    Boite (*cadre)(const Boite& texte);
    bool peut_manquer = false; // a terminal that may not start here at all
};

// Black, all of the text area but the picture: the border's colour around it.
int hors_du_cadre(const Capture& c, const Boite& texte, const Boite& image) {
    int autres = 0;
    for (int y = texte.y0; y < texte.y0 + texte.hauteur; ++y)
        for (int x = texte.x0; x < texte.x0 + texte.largeur; ++x) {
            const bool dedans = x >= image.x0 && x < image.x0 + image.largeur && y >= image.y0 &&
                                y < image.y0 + image.hauteur;
            if (!dedans && c.at(x, y) != 0) ++autres;
        }
    return autres;
}

// Runs the viewer in the terminal up to the animation, and gives the angle that
// a screenshot shows (several tries: a screenshot may catch a picture being drawn).
void verifie(const CasTerminal& cas, const std::string& display, Boite& vue, int& angle) {
    Dossier d;
    d.copie(TOUPIE_MODELS_DIR "/cube.asc", "cube.asc");
    std::vector<std::string> argv = cas.argv;
    argv.insert(
        argv.end(),
        {"/bin/sh", "-c", "cd " + d.chemin() + " && exec env -u DISPLAY -u COLORTERM " TOUPIE_BIN});
    TerminalX t(display, argv, cas.env);
    if (!xdotool(display, "search --sync --class " + std::string(cas.classe))) {
        // kitty needs OpenGL 3.3, which some machines cannot give even in software.
        if (cas.peut_manquer) GTEST_SKIP() << cas.nom << " opened no window under Xvfb";
        FAIL() << cas.nom << " opened no window under Xvfb";
    }
    std::this_thread::sleep_for(1s); // the menu
    ASSERT_TRUE(tape(display, cas.classe, "1\n"));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(tape(display, cas.classe, "\n"));
    std::this_thread::sleep_for(1500ms); // the query, then pictures
    angle = -1;
    Boite image;
    for (int essai = 0; essai < 10 && angle < 0; ++essai) {
        const auto c = capture(display, d);
        ASSERT_TRUE(c);
        const auto f = fenetre(display, cas.classe);
        ASSERT_TRUE(f);
        const Boite texte = test::boite(*c, *f);
        ASSERT_GT(texte.largeur, 0) << "nothing drawn";
        // Within a pixel of it: the window's edge on the screen may hide the text area's first.
        for (const auto& [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
            image = cas.cadre(texte);
            image.x0 += dx;
            image.y0 += dy;
            angle =
                cas.demi_blocs ? angle_demi_blocs(*c, image) : angle_montre(*c, image, cas.ecart);
            if (angle >= 0) break;
        }
        vue = {image.x0 - f->x0, image.y0 - f->y0, image.largeur, image.hauteur};
        if (angle >= 0) {
            EXPECT_EQ(hors_du_cadre(*c, texte, image), 0) << "pixels not black around the picture";
        }
    }
    // The end: no picture left behind on the main screen.
    ASSERT_TRUE(tape(display, cas.classe, "q"));
    std::this_thread::sleep_for(700ms);
    const auto fin = capture(display, d);
    ASSERT_TRUE(fin);
    int bleus = 0;
    for (const auto p : fin->pixels) {
        const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        if (b > r + 40 && b > g + 40) ++bleus;
    }
    EXPECT_EQ(bleus, 0) << "a picture stayed on the screen";
}

TEST(AnimationTerminalReel, XtermVt340MontreLaTrameEnSixel) {
    if (!outil("xterm") || !outil("xdotool") || !outil("xwd"))
        GTEST_SKIP() << "xterm, xdotool or xwd missing";
    const test::ServeurX x("640x480");
    ASSERT_FALSE(x.display.empty());
    const CasTerminal cas{"xterm -ti vt340",
                          {"xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-bg",
                           "white", "-fg", "black", "-geometry", "80x24+0+0", "-hold", "-e"},
                          {},
                          "xterm",
                          1,
                          false,
                          [](const Boite& t) {
                              // 80x24 cells of 6x13 pixels, the last row kept free:
                              // 480x299 pixels; the largest 4:3 area is 398x299, centred.
                              return Boite{t.x0 + (480 - 398) / 2, t.y0, 398, 299};
                          }};
    Boite b;
    int angle = -1;
    verifie(cas, x.display, b, angle);
    EXPECT_GE(angle, 0) << "no frame matches the screen";
    // The text area: 80x24 cells of 6x13 pixels inside the window's border of 2.
    EXPECT_EQ(b.x0, 2 + (480 - 398) / 2);
    EXPECT_EQ(b.y0, 2);
}

TEST(AnimationTerminalReel, XtermOrdinaireEnDemiBlocsEt24Bits) {
    if (!outil("xterm") || !outil("xdotool") || !outil("xwd"))
        GTEST_SKIP() << "xterm, xdotool or xwd missing";
    const test::ServeurX x("640x480");
    ASSERT_FALSE(x.display.empty());
    // No COLORTERM: 24-bit colour because xterm says so; exact colours prove it.
    const CasTerminal cas{
        "xterm",
        {"xterm", "-bg", "white", "-fg", "black", "-geometry", "80x24+0+0", "-hold", "-e"},
        {"LC_ALL=C.UTF-8"},
        "xterm",
        0,
        true,
        [](const Boite& t) {
            // 80x24 cells of 6x13 pixels: the largest 4:3 area, 416x312, is 69 columns of
            // 24 rows of half blocks, centred.
            return Boite{t.x0 + 5 * 6, t.y0, 69 * 6, 24 * 13};
        }};
    Boite b;
    int angle = -1;
    verifie(cas, x.display, b, angle);
    EXPECT_GE(angle, 0) << "no frame matches the screen";
    EXPECT_EQ(b.x0, 2 + 5 * 6) << "the text area inside the window's border of 2";
}

TEST(AnimationTerminalReel, KittyMontreLaTrameExacte) {
    if (!outil("kitty") || !outil("xdotool") || !outil("xwd"))
        GTEST_SKIP() << "kitty, xdotool or xwd missing";
    const test::ServeurX x("1024x768");
    ASSERT_FALSE(x.display.empty());
    const CasTerminal cas{
        "kitty",
        {"kitty", "-o", "background=#ffffff", "-o", "foreground=#000000", "-o",
         "window_padding_width=0", "-o", "initial_window_width=640", "-o",
         "initial_window_height=480", "-o", "remember_window_size=no", "--hold"},
        {"LIBGL_ALWAYS_SOFTWARE=1"},
        "kitty",
        0,
        false,
        [](const Boite& t) {
            // The largest 4:3 area in the text area, centred to the pixel.
            const int l = std::min(t.largeur, t.hauteur * 4 / 3);
            const int h = l * 3 / 4;
            return Boite{t.x0 + (t.largeur - l) / 2, t.y0 + (t.hauteur - h) / 2, l, h};
        },
        true};
    Boite b;
    int angle = -1;
    verifie(cas, x.display, b, angle);
    if (IsSkipped()) return;
    EXPECT_GE(angle, 0) << "no frame matches the screen";
}

} // namespace
} // namespace toupie
