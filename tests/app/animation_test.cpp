// The animation in real terminals under a virtual X server: xterm as a VT340
// (sixel), kitty (its graphics protocol) and plain xterm (half blocks, 24-bit
// colour as it says). A screenshot of the window is compared with the frame
// the viewer draws, scaled by nearest neighbour, at the angle it shows.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/image.h"
#include "geometry/vecteur.h"
#include "model/asc.h"
#include "platform/affichage.h"
#include "platform/vga.h"
#include "render/dessin.h"
#include "render/tampon.h"
#include "tests/support/terminal.h"
#include "tests/support/xvfb.h"

namespace toupie {
namespace {

using namespace std::chrono_literals;
using test::Dossier;

struct Capture {
    int largeur = 0, hauteur = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * largeur + x];
    }
};

std::uint32_t gros(const std::string& s, std::size_t i) {
    return std::uint32_t(std::uint8_t(s[i])) << 24 | std::uint32_t(std::uint8_t(s[i + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[i + 2])) << 8 | std::uint8_t(s[i + 3]);
}

// The root window through xwd: its header (big-endian words), then 32-bit pixels.
std::optional<Capture> capture(const std::string& display, const Dossier& d) {
    const std::string f = d.chemin() + "/ecran.xwd";
    const std::string cmd = "DISPLAY=" + display + " xwd -root -silent > " + f;
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    const std::string s = test::lit_fichier(f);
    if (s.size() < 100) return std::nullopt;
    const std::uint32_t entete = gros(s, 0), largeur = gros(s, 16), hauteur = gros(s, 20),
                        ordre = gros(s, 28), bits = gros(s, 44), ligne = gros(s, 48),
                        couleurs = gros(s, 76);
    const std::uint32_t octets = bits / 8; // a pixel: 24-bit pixmaps are packed
    if ((bits != 24 && bits != 32) || ligne < octets * largeur) return std::nullopt;
    const std::size_t debut = entete + couleurs * 12;
    if (s.size() < debut + std::size_t(ligne) * hauteur) return std::nullopt;
    Capture c;
    c.largeur = static_cast<int>(largeur);
    c.hauteur = static_cast<int>(hauteur);
    c.pixels.resize(std::size_t(largeur) * hauteur);
    for (std::uint32_t y = 0; y < hauteur; ++y)
        for (std::uint32_t x = 0; x < largeur; ++x) {
            const std::size_t i = debut + std::size_t(y) * ligne + octets * x;
            std::uint32_t v;
            if (ordre == 0) {
                v = std::uint32_t(std::uint8_t(s[i])) | std::uint32_t(std::uint8_t(s[i + 1])) << 8 |
                    std::uint32_t(std::uint8_t(s[i + 2])) << 16;
            } else {
                const std::size_t j = i + octets - 3;
                v = std::uint32_t(std::uint8_t(s[j])) << 16 |
                    std::uint32_t(std::uint8_t(s[j + 1])) << 8 | std::uint8_t(s[j + 2]);
            }
            c.pixels[std::size_t(y) * largeur + x] = v;
        }
    return c;
}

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
            v[static_cast<std::size_t>(i)] = std::uint32_t(plateforme::composante_8(c[0])) << 16 |
                                             std::uint32_t(plateforme::composante_8(c[1])) << 8 |
                                             plateforme::composante_8(c[2]);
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

struct Boite {
    int x0 = 0, y0 = 0, largeur = 0, hauteur = 0;
};

// The picture: what is not the terminal's background (white here) in the window.
Boite boite(const Capture& c, const Boite& f) {
    int x0 = c.largeur, y0 = c.hauteur, x1 = -1, y1 = -1;
    for (int y = f.y0; y < std::min(c.hauteur, f.y0 + f.hauteur); ++y)
        for (int x = f.x0; x < std::min(c.largeur, f.x0 + f.largeur); ++x)
            if (c.at(x, y) != 0xFFFFFF) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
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

// A terminal program on the virtual display, running the viewer in `dossier`.
class TerminalX {
  public:
    TerminalX(const std::string& display, const std::vector<std::string>& argv,
              const std::vector<std::string>& env) {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            const int nul = open("/dev/null", O_RDWR);
            dup2(nul, STDIN_FILENO);
            dup2(nul, STDOUT_FILENO);
            dup2(nul, STDERR_FILENO);
            setenv("DISPLAY", display.c_str(), 1);
            for (const auto& e : env)
                putenv(strdup(e.c_str()));
            std::vector<char*> a;
            for (const auto& s : argv)
                a.push_back(const_cast<char*>(s.c_str()));
            a.push_back(nullptr);
            execvp(a[0], a.data());
            _exit(127);
        }
    }
    ~TerminalX() {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    TerminalX(const TerminalX&) = delete;
    TerminalX& operator=(const TerminalX&) = delete;
    bool en_vie() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    pid_t pid_ = -1;
};

bool xdotool(const std::string& display, const std::string& args) {
    const std::string cmd = "DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Keys to the terminal's window (the only one on the display).
bool tape(const std::string& display, const std::string& classe, const std::string& quoi) {
    return xdotool(display, "search --sync --class " + classe +
                                " windowfocus --sync type --delay 20 '" + quoi + "'");
}

// The terminal's window on the screen.
std::optional<Boite> fenetre(const std::string& display, const std::string& classe) {
    const std::string cmd = "DISPLAY=" + display + " xdotool search --class " + classe +
                            " getwindowgeometry --shell 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr) return std::nullopt;
    Boite b;
    char ligne[128];
    int trouve = 0;
    while (std::fgets(ligne, sizeof ligne, f) != nullptr) {
        int v = 0;
        if (std::sscanf(ligne, "X=%d", &v) == 1) b.x0 = v, trouve |= 1;
        if (std::sscanf(ligne, "Y=%d", &v) == 1) b.y0 = v, trouve |= 2;
        if (std::sscanf(ligne, "WIDTH=%d", &v) == 1) b.largeur = v, trouve |= 4;
        if (std::sscanf(ligne, "HEIGHT=%d", &v) == 1) b.hauteur = v, trouve |= 8;
    }
    pclose(f);
    if (trouve != 15) return std::nullopt;
    // Less its X border, which may be drawn within.
    return Boite{b.x0 + 1, b.y0 + 1, b.largeur - 2, b.hauteur - 2};
}

bool outil(const char* nom) {
    const std::string cmd = std::string("command -v ") + nom + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

struct CasTerminal {
    const char* nom;
    std::vector<std::string> argv; // the terminal, then the command it runs
    std::vector<std::string> env;
    const char* classe; // its window's class, for xdotool
    int ecart;          // what the terminal's colour rounding may give
    bool demi_blocs;
};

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
    ASSERT_TRUE(xdotool(display, "search --sync --class " + std::string(cas.classe)))
        << cas.nom << " did not start";
    std::this_thread::sleep_for(1s); // the menu
    ASSERT_TRUE(tape(display, cas.classe, "1\n"));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(tape(display, cas.classe, "\n"));
    std::this_thread::sleep_for(1500ms); // the query, then pictures
    angle = -1;
    for (int essai = 0; essai < 10 && angle < 0; ++essai) {
        const auto c = capture(display, d);
        ASSERT_TRUE(c);
        const auto f = fenetre(display, cas.classe);
        ASSERT_TRUE(f);
        vue = boite(*c, *f);
        vue.x0 -= f->x0;
        vue.y0 -= f->y0;
        ASSERT_GT(vue.largeur, 0) << "nothing drawn";
        if (cas.demi_blocs) {
            angle =
                angle_demi_blocs(*c, {vue.x0 + f->x0, vue.y0 + f->y0, vue.largeur, vue.hauteur});
            continue;
        }
        angle =
            angle_montre(*c, {vue.x0 + f->x0, vue.y0 + f->y0, vue.largeur, vue.hauteur}, cas.ecart);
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
    auto x = test::lance_xvfb({"-screen", "0", "640x480x24"});
    ASSERT_FALSE(x.display.empty());
    const CasTerminal cas{"xterm -ti vt340",
                          {"xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-bg",
                           "white", "-fg", "black", "-geometry", "80x24+0+0", "-hold", "-e"},
                          {},
                          "xterm",
                          1,
                          false};
    Boite b;
    int angle = -1;
    verifie(cas, x.display, b, angle);
    EXPECT_GE(angle, 0) << "no frame matches the screen";
    // 80x24 cells of 6x13 pixels, the last row kept free: 480x299 pixels; the
    // largest 4:3 area is 398x299, centred; the window has a border of 2.
    EXPECT_EQ(b.largeur, 398);
    EXPECT_EQ(b.hauteur, 299);
    EXPECT_EQ(b.x0, 2 + (480 - 398) / 2);
    EXPECT_EQ(b.y0, 2);
    test::arrete_xvfb(x);
}

TEST(AnimationTerminalReel, XtermOrdinaireEnDemiBlocsEt24Bits) {
    if (!outil("xterm") || !outil("xdotool") || !outil("xwd"))
        GTEST_SKIP() << "xterm, xdotool or xwd missing";
    auto x = test::lance_xvfb({"-screen", "0", "640x480x24"});
    ASSERT_FALSE(x.display.empty());
    // No COLORTERM: 24-bit colour because xterm says so; exact colours prove it.
    const CasTerminal cas{
        "xterm",
        {"xterm", "-bg", "white", "-fg", "black", "-geometry", "80x24+0+0", "-hold", "-e"},
        {"LC_ALL=C.UTF-8"},
        "xterm",
        0,
        true};
    Boite b;
    int angle = -1;
    verifie(cas, x.display, b, angle);
    EXPECT_GE(angle, 0) << "no frame matches the screen";
    // 64 columns of 24 rows of half blocks, centred in 80 columns.
    EXPECT_EQ(b.largeur, 64 * 6);
    EXPECT_EQ(b.hauteur, 24 * 13);
    EXPECT_EQ(b.x0, 2 + 8 * 6);
    test::arrete_xvfb(x);
}

TEST(AnimationTerminalReel, KittyMontreLaTrameExacte) {
    if (!outil("kitty") || !outil("xdotool") || !outil("xwd"))
        GTEST_SKIP() << "kitty, xdotool or xwd missing";
    auto x = test::lance_xvfb({"-screen", "0", "1024x768x24"});
    ASSERT_FALSE(x.display.empty());
    const CasTerminal cas{"kitty",
                          {"kitty", "-o", "background=#ffffff", "-o", "foreground=#000000", "-o",
                           "window_padding_width=0", "-o", "initial_window_width=640", "-o",
                           "initial_window_height=480", "-o", "remember_window_size=no", "--hold"},
                          {"LIBGL_ALWAYS_SOFTWARE=1"},
                          "kitty",
                          0,
                          false};
    Boite b;
    int angle = -1;
    verifie(cas, x.display, b, angle);
    EXPECT_GE(angle, 0) << "no frame matches the screen";
    EXPECT_LE(std::abs(b.largeur * 3 - b.hauteur * 4), 4) << b.largeur << "x" << b.hauteur;
    test::arrete_xvfb(x);
}

} // namespace
} // namespace toupie
