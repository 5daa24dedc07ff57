// The window, under a virtual X display (Xvfb) started for these tests: the
// window's own pixels read back and compared with video memory seen through
// the colour registers; the letterbox, the keys, the signal handlers.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fenetre/fenetre.h"

#include "platform/affichage.h"
#include "platform/console.h"
#include "platform/fenetre/chargeur_fenetre.h"
#include "platform/vga.h"
#include "tests/support/niveaux.h"
#include "tests/support/xvfb.h"

// Last: Xlib's macros (None) would clash with the test framework's names.
// clang-format off
#include <SDL_syswm.h>
#include <X11/Xatom.h>
// clang-format on

// Under the leak checker: libdbus, which SDL's video opens, keeps global state
// that only dbus_shutdown() frees, and SDL leaves that call to the program.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace toupie::plateforme {
namespace {
using test::arrete_xvfb;
using test::lance_xvfb;
using test::Xvfb;

// Tile (tx, ty), 20 by 20 pixels of the picture, is colour 1 + ty * 16 + tx.
constexpr int TUILE = 20;
int couleur_tuile(int tx, int ty) {
    return 1 + ty * 16 + tx;
}

void tuiles() {
    for (int y = 0; y < HAUTEUR_VGA; ++y) {
        for (int x = 0; x < LARGEUR_VGA; ++x) {
            memoire_video[y * LARGEUR_VGA + x] =
                static_cast<char>(couleur_tuile(x / TUILE, y / TUILE));
        }
    }
}

std::mt19937 hasard(11);

// Colours far enough apart that no blend of two of them is a third.
void palette_au_hasard() {
    outp(PORT_DAC_INDEX, 0);
    for (int i = 0; i < 768; ++i)
        outp(PORT_DAC_DONNEES, static_cast<std::uint8_t>(hasard() % 64));
}

std::uint32_t argb(int index) {
    const auto& p = palette_dac()[index];
    return 0xFF000000u | static_cast<std::uint32_t>(test::NIVEAU_8[p[0]]) << 16 |
           static_cast<std::uint32_t>(test::NIVEAU_8[p[1]]) << 8 | test::NIVEAU_8[p[2]];
}

struct Capture {
    std::vector<std::uint32_t> pixels;
    int largeur = 0, hauteur = 0;
    std::uint32_t operator()(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(largeur) +
                      static_cast<std::size_t>(x)];
    }
};

class Fenetre : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (const char* d = std::getenv("DISPLAY")) display_avant = d;
        serveur = lance_xvfb({"-screen", "0", "1280x1024x24", "-noreset"});
        if (!serveur.display.empty()) setenv("DISPLAY", serveur.display.c_str(), 1);
    }

    static void TearDownTestSuite() {
        arrete_xvfb(serveur);
        if (display_avant)
            setenv("DISPLAY", display_avant->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    void SetUp() override {
        if (serveur.display.empty()) GTEST_SKIP() << "no Xvfb here";
        ordre = ordre_afficheurs;
        ordre_afficheurs = seulement_fenetre;
        ouvre();
    }

    void TearDown() override {
        affichage_ferme();
        if (ordre) ordre_afficheurs = ordre;
    }

    void ouvre() {
        affichage_ouvre();
        ASSERT_EQ(afficheur_actif(), &afficheur_fenetre) << SDL_GetError();
    }

    static bool montre() { return afficheur_actif()->montre(memoire_video, palette_dac()); }

    static Capture capture() {
        Capture c;
        EXPECT_TRUE(fenetre_capture(c.pixels, c.largeur, c.hauteur));
        return c;
    }

    // The window made that size, as a user's drag would; back once it is.
    static Capture redimensionne(int l, int h) {
        SDL_SetWindowSize(static_cast<SDL_Window*>(fenetre_sdl()), l, h);
        Capture c;
        for (int i = 0; i < 200; ++i) {
            montre();
            c = capture();
            if (c.largeur == l && c.hauteur == h) break;
            SDL_Delay(10);
        }
        return c;
    }

    // A tile shows its colour everywhere but within a pixel or two of its edges.
    static testing::AssertionResult tuiles_visibles(const Capture& c, SDL_Rect image) {
        for (int ty = 0; ty < HAUTEUR_VGA / TUILE; ++ty) {
            for (int tx = 0; tx < LARGEUR_VGA / TUILE; ++tx) {
                const int x0 = image.x + tx * TUILE * image.w / LARGEUR_VGA + 2;
                const int x1 = image.x + (tx + 1) * TUILE * image.w / LARGEUR_VGA - 2;
                const int y0 = image.y + ty * TUILE * image.h / HAUTEUR_VGA + 2;
                const int y1 = image.y + (ty + 1) * TUILE * image.h / HAUTEUR_VGA - 2;
                for (int y = y0; y < y1; ++y) {
                    for (int x = x0; x < x1; ++x) {
                        if (c(x, y) != argb(couleur_tuile(tx, ty))) {
                            return testing::AssertionFailure()
                                   << "pixel (" << x << ", " << y << ") of tile (" << tx << ", "
                                   << ty << ") is " << std::hex << c(x, y) << ", not "
                                   << argb(couleur_tuile(tx, ty));
                        }
                    }
                }
            }
        }
        return testing::AssertionSuccess();
    }

    static testing::AssertionResult noir_hors_de(const Capture& c, SDL_Rect image) {
        for (int y = 0; y < c.hauteur; ++y) {
            for (int x = 0; x < c.largeur; ++x) {
                const bool dedans =
                    x >= image.x && x < image.x + image.w && y >= image.y && y < image.y + image.h;
                if (!dedans && c(x, y) != 0xFF000000u) {
                    return testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") of the letterbox is " << std::hex
                           << c(x, y);
                }
            }
        }
        return testing::AssertionSuccess();
    }

    static inline Xvfb serveur;
    static inline std::optional<std::string> display_avant;
    static inline const Afficheur* const seulement_fenetre[] = {&afficheur_fenetre, nullptr};
    const Afficheur* const* ordre = nullptr;
};

// The program's window: the same, from the module it loads.
TEST_F(Fenetre, ChoisieDAbordQuandUnAffichageSOuvre) {
    affichage_ferme();
    module_fenetre = TOUPIE_MODULE_FENETRE; // the program finds it from where it is
    ordre_afficheurs = afficheurs_du_programme;
    affichage_ouvre();
    EXPECT_EQ(afficheur_actif(), &afficheur_fenetre_charge);
    EXPECT_TRUE(montre());
}

// The window carries the program's icon (packaging/toupie.svg), as the
// window manager reads it: 64 x 64, transparent around the top, its faces'
// colours where they lie in the drawing.
TEST_F(Fenetre, PorteLIconeDuProgramme) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(fenetre_sdl()), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    Display* d = info.info.x11.display;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, reste = 0;
    unsigned char* donnees = nullptr;
    ASSERT_EQ(XGetWindowProperty(d, info.info.x11.window, XInternAtom(d, "_NET_WM_ICON", False), 0,
                                 1 << 20, False, XA_CARDINAL, &type, &format, &n, &reste, &donnees),
              Success);
    ASSERT_NE(donnees, nullptr) << "no _NET_WM_ICON";
    const auto* v = reinterpret_cast<const unsigned long*>(donnees); // format 32: longs
    ASSERT_EQ(n, 2U + 64 * 64);
    EXPECT_EQ(v[0], 64U);
    EXPECT_EQ(v[1], 64U);
    const auto pixel = [&](int x, int y) { return v[2 + y * 64 + x] & 0xFFFFFFFFu; };
    EXPECT_EQ(pixel(2, 2) >> 24, 0U);      // outside the top
    EXPECT_EQ(pixel(20, 26), 0xFFA0A0FFu); // the upper left face, #a0a0ff
    EXPECT_EQ(pixel(25, 40), 0xFF2020C8u); // the lower left face, #2020c8
    EXPECT_EQ(pixel(40, 40), 0xFF00007Cu); // the lower right face, #00007c
    XFree(donnees);
}

TEST_F(Fenetre, TroisFoisLImageAuxProportionsDUnMoniteurEtNetteEnLargeur) {
    palette_au_hasard();
    tuiles();
    // Through the status register, as the program does: the picture shows at a retrace.
    while ((inp(PORT_STATUT) & STATUT_RETRACE) == 0) {
    }
    const Capture c = capture();
    ASSERT_EQ(c.largeur, 960);
    ASSERT_EQ(c.hauteur, 720); // 240 rows of the monitor, three times
    EXPECT_TRUE(tuiles_visibles(c, {0, 0, 960, 720}));
    // Three times across exactly: the edges between tiles stay sharp.
    for (int tx = 1; tx < 16; ++tx) {
        EXPECT_EQ(c(tx * 60 - 1, 36), argb(couleur_tuile(tx - 1, 0)));
        EXPECT_EQ(c(tx * 60, 36), argb(couleur_tuile(tx, 0)));
    }
    // 3.6 times down: between two rows of tiles the colours blend.
    for (int ty = 1; ty < 10; ++ty) {
        bool fondu = false;
        const std::uint32_t dessus = argb(couleur_tuile(0, ty - 1)),
                            dessous = argb(couleur_tuile(0, ty));
        for (int y = ty * 72 - 2; y <= ty * 72 + 1; ++y)
            fondu |= c(30, y) != dessus && c(30, y) != dessous;
        EXPECT_TRUE(fondu || dessus == dessous) << "row of tiles " << ty;
    }
}

TEST_F(Fenetre, RedimensionneeLImageGardeSesProportionsEntreDesBandesNoires) {
    palette_au_hasard();
    tuiles();
    ASSERT_TRUE(montre());
    struct Cas {
        int largeur, hauteur;
        SDL_Rect image;
    };
    const Cas cas[] = {
        {1200, 700, {133, 0, 933, 700}}, // wide: bands left and right
        {800, 900, {0, 150, 800, 600}},  // tall: bands above and below
        {960, 720, {0, 0, 960, 720}},
    };
    for (const auto& k : cas) {
        const Capture c = redimensionne(k.largeur, k.hauteur);
        ASSERT_EQ(c.largeur, k.largeur);
        ASSERT_EQ(c.hauteur, k.hauteur);
        EXPECT_TRUE(tuiles_visibles(c, k.image)) << k.largeur << "x" << k.hauteur;
        EXPECT_TRUE(noir_hors_de(c, k.image)) << k.largeur << "x" << k.hauteur;
    }
}

// The picture as it should be at (x, y) of the window, computed afresh in
// double precision: the picture enlarged n times with the nearest pixel (n
// the smallest whole factor that reaches the picture's width), then
// bilinearly, pixel centres on pixel centres, to the 4:3 frame `image`.
std::uint32_t reference(int x, int y, const SDL_Rect& image) {
    const int n = (image.w + LARGEUR_VGA - 1) / LARGEUR_VGA;
    auto axe = [n](int p, int sortie, int taille, int& i0, int& i1, double& f) {
        const int agrandie = taille * n;
        double u = (p + 0.5) * agrandie / sortie - 0.5;
        u = std::min(std::max(u, 0.0), agrandie - 1.0);
        i0 = static_cast<int>(std::floor(u));
        i1 = std::min(i0 + 1, agrandie - 1);
        f = u - i0;
        i0 /= n; // back to the picture's own pixels
        i1 /= n;
    };
    int x0, x1, y0, y1;
    double fx, fy;
    axe(x - image.x, image.w, LARGEUR_VGA, x0, x1, fx);
    axe(y - image.y, image.h, HAUTEUR_VGA, y0, y1, fy);
    auto pixel = [](int px, int py) {
        return argb(static_cast<unsigned char>(memoire_video[py * LARGEUR_VGA + px]));
    };
    std::uint32_t v = 0xFF000000u;
    for (int decalage = 0; decalage < 24; decalage += 8) {
        auto c = [&](int px, int py) {
            return static_cast<double>(pixel(px, py) >> decalage & 0xFF);
        };
        const double haut = (1 - fx) * c(x0, y0) + fx * c(x1, y0);
        const double bas = (1 - fx) * c(x0, y1) + fx * c(x1, y1);
        v |= static_cast<std::uint32_t>(std::lround((1 - fy) * haut + fy * bas)) << decalage;
    }
    return v;
}

TEST_F(Fenetre, ChaquePixelEstCeluiDuCalculDeReference) {
    palette_au_hasard();
    for (auto& p : memoire_video) // every pixel unlike its neighbours: any slip shows
        p = static_cast<char>(hasard());
    ASSERT_TRUE(montre());
    struct Cas {
        int largeur, hauteur;
        SDL_Rect image;
    };
    const Cas cas[] = {
        {960, 720, {0, 0, 960, 720}},     {1000, 750, {0, 0, 1000, 750}},
        {321, 241, {0, 0, 321, 240}},     {320, 240, {0, 0, 320, 240}},
        {1280, 1000, {0, 20, 1280, 960}}, {777, 1000, {0, 209, 777, 582}},
        {1100, 500, {217, 0, 666, 500}},
    };
    for (const auto& k : cas) {
        const Capture c = redimensionne(k.largeur, k.hauteur);
        ASSERT_EQ(c.largeur, k.largeur);
        ASSERT_EQ(c.hauteur, k.hauteur);
        EXPECT_TRUE(noir_hors_de(c, k.image)) << k.largeur << "x" << k.hauteur;
        int fautes = 0;
        std::string premiere;
        for (int y = k.image.y; y < k.image.y + k.image.h; ++y) {
            for (int x = k.image.x; x < k.image.x + k.image.w; ++x) {
                const std::uint32_t vu = c(x, y), attendu = reference(x, y, k.image);
                int ecart = 0;
                for (int d = 0; d < 24; d += 8)
                    ecart = std::max(ecart, std::abs(static_cast<int>(vu >> d & 0xFF) -
                                                     static_cast<int>(attendu >> d & 0xFF)));
                // Weights in 256ths and two passes: a little rounding, no more.
                if (ecart > 2 && fautes++ == 0) {
                    std::ostringstream o;
                    o << "(" << x << ", " << y << ") is " << std::hex << vu << ", not " << attendu;
                    premiere = o.str();
                }
            }
        }
        EXPECT_EQ(fautes, 0) << k.largeur << "x" << k.hauteur << ": first " << premiere;
    }
}

TEST_F(Fenetre, CeQuiChangeSeulEstRepeintCommeSiToutLEtait) {
    palette_au_hasard();
    for (auto& p : memoire_video)
        p = static_cast<char>(hasard());
    ASSERT_TRUE(montre());
    // A block changes, then a colour register: each time the window must be
    // what a fresh one shows of the same picture.
    for (int etape = 0; etape < 2; ++etape) {
        if (etape == 0) {
            for (int y = 50; y < 90; ++y) {
                for (int x = 101; x < 203; ++x)
                    memoire_video[y * 320 + x] = static_cast<char>(hasard());
            }
        } else {
            outp(PORT_DAC_INDEX, static_cast<std::uint8_t>(memoire_video[0]));
            for (const std::uint8_t v : {63, 0, 31})
                outp(PORT_DAC_DONNEES, v);
        }
        ASSERT_TRUE(montre());
        const Capture apres = capture();
        affichage_ferme();
        ASSERT_NO_FATAL_FAILURE(ouvre());
        ASSERT_TRUE(montre());
        const Capture neuve = capture();
        ASSERT_EQ(apres.pixels.size(), neuve.pixels.size());
        EXPECT_TRUE(apres.pixels == neuve.pixels) << "step " << etape;
    }
}

SDL_Event touche_pressee(SDL_Scancode s) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = s;
    e.key.keysym.sym = SDL_GetKeyFromScancode(s);
    e.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(fenetre_sdl()));
    return e;
}

TEST_F(Fenetre, UneToucheOuLaFermetureSontUneToucheQuiAttend) {
    struct Cas {
        const char* quoi;
        SDL_Event evenement;
        bool touche;
    };
    SDL_Event fermeture{};
    fermeture.type = SDL_WINDOWEVENT;
    fermeture.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Event quitter{};
    quitter.type = SDL_QUIT;
    const Cas cas[] = {
        {"a letter", touche_pressee(SDL_SCANCODE_A), true},
        {"Escape", touche_pressee(SDL_SCANCODE_ESCAPE), true},
        {"Shift alone", touche_pressee(SDL_SCANCODE_LSHIFT), false},
        {"the window closed", fermeture, true},
        {"the last window closed", quitter, true},
    };
    for (const auto& c : cas) {
        affichage_ferme();
        ASSERT_NO_FATAL_FAILURE(ouvre());
        EXPECT_FALSE(affichage_touche()) << c.quoi;
        SDL_Event e = c.evenement;
        SDL_PushEvent(&e);
        EXPECT_EQ(affichage_touche(), c.touche) << c.quoi;
        EXPECT_EQ(affichage_touche(), c.touche) << c.quoi << ": it stays waiting";
    }
}

void rien(int) {}

TEST_F(Fenetre, LesSignauxRestentANous) {
    // Ours stay ours, and SDL puts none of its own where there is none.
    const int signaux[2] = {SIGINT, SIGTERM};
    for (void (*gestion)(int) : {rien, SIG_DFL}) {
        affichage_ferme();
        struct sigaction nous = {}, avant[2] = {};
        nous.sa_handler = gestion;
        sigemptyset(&nous.sa_mask);
        for (int i = 0; i < 2; ++i)
            sigaction(signaux[i], &nous, &avant[i]);
        ASSERT_NO_FATAL_FAILURE(ouvre());
        for (int i = 0; i < 2; ++i) {
            struct sigaction vu = {};
            sigaction(signaux[i], nullptr, &vu);
            EXPECT_EQ(vu.sa_handler, gestion) << signaux[i];
        }
        affichage_ferme();
        for (int i = 0; i < 2; ++i)
            sigaction(signaux[i], &avant[i], nullptr);
    }
}

} // namespace
} // namespace toupie::plateforme
