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
#include <filesystem>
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
#include "tests/support/image_ecran.h"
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

// The frame that matches the screen best: its angle and the number of pixels
// (or half blocks) that differ; none differ when it is the one shown.
struct Accord {
    int angle = -1;
    long ecarts = -1;
};

// Each frame scaled into `b` by nearest neighbour against the screen, each
// channel within `ecart`; a frame is given up once it is worse than the best.
Accord angle_montre(const Capture& c, const Boite& b, int ecart) {
    const auto& t = trames();
    Accord meilleur;
    for (int a = 0; a < 360; ++a) {
        const auto& f = t.images[static_cast<std::size_t>(a)];
        long ecarts = 0;
        for (int y = 0; y < b.hauteur; ++y) {
            const int sy = (2 * y + 1) * HAUTEUR_VGA / (2 * b.hauteur);
            for (int x = 0; x < b.largeur; ++x) {
                const int sx = (2 * x + 1) * LARGEUR_VGA / (2 * b.largeur);
                ecarts += !test::proche(c.at(b.x0 + x, b.y0 + y),
                                        f[static_cast<std::size_t>(sy * LARGEUR_VGA + sx)], ecart);
            }
            if (meilleur.ecarts >= 0 && ecarts >= meilleur.ecarts) break;
        }
        if (meilleur.ecarts < 0 || ecarts < meilleur.ecarts) meilleur = {a, ecarts};
        if (ecarts == 0) break;
    }
    return meilleur;
}

// The same for half blocks (cells of 6x13 pixels): in each cell, the upper
// pixel's colour at its top, the lower one's at its bottom, exact.
Accord angle_demi_blocs(const Capture& c, const Boite& b) {
    const int colonnes = b.largeur / 6, rangees = b.hauteur / 13;
    const auto& t = trames();
    Accord meilleur;
    for (int a = 0; a < 360; ++a) {
        const auto& f = t.images[static_cast<std::size_t>(a)];
        long ecarts = 0;
        for (int r = 0; r < rangees; ++r) {
            for (int col = 0; col < colonnes; ++col) {
                const int sx = (2 * col + 1) * LARGEUR_VGA / (2 * colonnes);
                const int haut = (4 * r + 1) * HAUTEUR_VGA / (4 * rangees);
                const int bas = (4 * r + 3) * HAUTEUR_VGA / (4 * rangees);
                const int x = b.x0 + col * 6 + 3, y = b.y0 + r * 13;
                ecarts += (c.at(x, y + 1) != f[static_cast<std::size_t>(haut * LARGEUR_VGA + sx)]) +
                          (c.at(x, y + 11) != f[static_cast<std::size_t>(bas * LARGEUR_VGA + sx)]);
            }
            if (meilleur.ecarts >= 0 && ecarts >= meilleur.ecarts) break;
        }
        if (meilleur.ecarts < 0 || ecarts < meilleur.ecarts) meilleur = {a, ecarts};
        if (ecarts == 0) break;
    }
    return meilleur;
}

// The terminal's white background on the screen (the rest of the screen is
// the server's black root): where its window shows, found from the pixels.
Boite zone_blanche(const Capture& c) {
    return test::boite_si(c, {0, 0, c.largeur, c.hauteur},
                          [](std::uint32_t p) { return p == 0xFFFFFF; });
}

// Screenshots until `condition` holds of one, for `delai` at most; the last one.
template <class Condition>
std::optional<Capture> attend_ecran(const std::string& display, const Dossier& d,
                                    Condition condition,
                                    std::chrono::milliseconds delai = 20000ms) {
    const auto fin = std::chrono::steady_clock::now() + delai;
    std::optional<Capture> c;
    do {
        c = capture(display, d);
        if (c && condition(*c)) break;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < fin);
    return c;
}

// The pixels of `z` in `c`, to see a screen change.
std::vector<std::uint32_t> contenu(const Capture& c, const Boite& z) {
    std::vector<std::uint32_t> v;
    for (int y = z.y0; y < z.y0 + z.hauteur; ++y)
        for (int x = z.x0; x < z.x0 + z.largeur; ++x)
            v.push_back(c.at(x, y));
    return v;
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
    // The menu: the terminal's white background, with text, the same twice over.
    Boite zone;
    std::vector<std::uint32_t> avant;
    const auto stable = [&](const Capture& c) {
        zone = zone_blanche(c);
        if (zone.largeur == 0) return false;
        auto v = contenu(c, zone);
        const bool oui = v == avant && test::boite(c, zone).largeur > 0;
        avant = std::move(v);
        return oui;
    };
    ASSERT_TRUE(attend_ecran(display, d, stable)) << "no screenshot";
    ASSERT_GT(zone.largeur, 0) << cas.nom << " shows no white background";
    const std::vector<std::uint32_t> menu = avant;
    ASSERT_TRUE(tape(display, cas.classe, "1\n"));
    // The model's counts: another screen, the same twice over.
    attend_ecran(display, d, [&](const Capture& c) {
        auto v = contenu(c, zone);
        const bool oui = v != menu && v == avant;
        avant = std::move(v);
        return oui;
    });
    ASSERT_TRUE(tape(display, cas.classe, "\n"));
    const auto f = fenetre(display, cas.classe);
    ASSERT_TRUE(f);
    // The picture: where it is in the text area (all that is not the terminal's
    // white), within a pixel of it: the window's edge on the screen may hide the
    // text area's first.
    Accord meilleur;
    const std::string meilleure = d.chemin() + "/meilleure.xwd";
    attend_ecran(
        display, d,
        [&](const Capture& c) {
            const Boite texte = test::boite(c, zone);
            if (texte.largeur == 0) return false;
            for (const auto& [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                Boite b = cas.cadre(texte);
                b.x0 += dx;
                b.y0 += dy;
                const Accord a =
                    cas.demi_blocs ? angle_demi_blocs(c, b) : angle_montre(c, b, cas.ecart);
                if (meilleur.ecarts < 0 || a.ecarts < meilleur.ecarts) {
                    meilleur = a;
                    vue = {b.x0 - f->x0, b.y0 - f->y0, b.largeur, b.hauteur};
                    std::rename((d.chemin() + "/ecran.xwd").c_str(), meilleure.c_str());
                }
                if (a.ecarts == 0) {
                    EXPECT_EQ(hors_du_cadre(c, texte, b), 0)
                        << "pixels not black around the picture";
                    return true;
                }
            }
            return false;
        },
        // A loaded machine and a sanitizer build: a terminal there was seen to show its
        // first picture after 20 to 37 s.
        60000ms);
    ASSERT_GT(vue.largeur, 0) << "nothing drawn";
    angle = meilleur.ecarts == 0 ? meilleur.angle : -1;
    if (angle < 0) {
        // Kept for whoever looks into it: convert xwd:FILE out.png shows it.
        std::string nom = std::string("echec-") + cas.nom + ".xwd";
        std::replace(nom.begin(), nom.end(), ' ', '_');
        const std::string garde = std::filesystem::absolute(nom).string();
        std::filesystem::copy_file(meilleure, garde,
                                   std::filesystem::copy_options::overwrite_existing);
        ADD_FAILURE() << "closest frame: angle " << meilleur.angle << ", " << meilleur.ecarts
                      << (cas.demi_blocs ? " half blocks" : " pixels") << " differ in "
                      << vue.largeur << "x" << vue.hauteur << " at " << vue.x0 << "," << vue.y0
                      << " of the window; screenshot in " << garde;
    }
    // The end: no picture left behind on the main screen.
    ASSERT_TRUE(tape(display, cas.classe, "q"));
    int bleus = 0;
    const auto fin = attend_ecran(display, d, [&](const Capture& c) {
        bleus = 0;
        for (const auto p : c.pixels) {
            const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            if (b > r + 40 && b > g + 40) ++bleus;
        }
        return bleus == 0;
    });
    ASSERT_TRUE(fin);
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

// The largest 4:3 area in the text area, centred to the pixel.
Boite cadre_centre(const Boite& t) {
    const int l = std::min(t.largeur, t.hauteur * 4 / 3);
    const int h = l * 3 / 4;
    return Boite{t.x0 + (t.largeur - l) / 2, t.y0 + (t.hauteur - h) / 2, l, h};
}

TEST(AnimationTerminalReel, KittyMontreLaTrameExacte) {
    if (!outil("kitty") || !outil("xdotool") || !outil("xwd"))
        GTEST_SKIP() << "kitty, xdotool or xwd missing";
    const test::ServeurX x("1024x768");
    ASSERT_FALSE(x.display.empty());
    const std::vector<std::string> kitty = {"kitty",
                                            "-o",
                                            "background=#ffffff",
                                            "-o",
                                            "foreground=#000000",
                                            "-o",
                                            "window_padding_width=0",
                                            "-o",
                                            "initial_window_width=640",
                                            "-o",
                                            "initial_window_height=480",
                                            "-o",
                                            "remember_window_size=no",
                                            "--hold"};
    CasTerminal cas{"kitty", kitty, {"LIBGL_ALWAYS_SOFTWARE=1"}, "kitty", 0, false, cadre_centre};
    cas.peut_manquer = true;
    Boite b;
    int angle = -1;
    verifie(cas, x.display, b, angle);
    if (IsSkipped()) return;
    EXPECT_GE(angle, 0) << "no frame matches the screen";
}

} // namespace
} // namespace toupie
