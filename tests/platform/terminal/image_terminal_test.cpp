// The terminal picture: what the backend writes to a pseudo-terminal is decoded
// by a terminal emulator (libvterm) and compared, cell by cell, with video
// memory seen through the colour registers.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <thread>

extern "C" {
#include <vterm.h>
}

#include "platform/terminal/image_terminal.h"

#include "platform/affichage.h"
#include "platform/console.h"
#include "platform/retrace.h"
#include "platform/vga.h"
#include "tests/support/environnement.h"
#include "tests/support/niveaux.h"

namespace toupie::plateforme {
namespace {

// The colours of the DAC that are exactly an entry of the 256-colour palette
// (6-bit red, green, blue; the entry): the cube's levels 0, 215 and 255, and
// six of its greys. Whatever the mapping, such a colour is that entry; the
// mapping of the others has tests of its own.
struct Exacte {
    std::uint8_t r, g, b;
    int index;
};
constexpr Exacte EXACTES[] = {
    {0, 0, 0, 16},     {0, 0, 53, 20},    {0, 0, 63, 21},    {0, 53, 0, 40},    {0, 53, 53, 44},
    {0, 53, 63, 45},   {0, 63, 0, 46},    {0, 63, 53, 50},   {0, 63, 63, 51},   {53, 0, 0, 160},
    {53, 0, 53, 164},  {53, 0, 63, 165},  {53, 53, 0, 184},  {53, 53, 53, 188}, {53, 53, 63, 189},
    {53, 63, 0, 190},  {53, 63, 53, 194}, {53, 63, 63, 195}, {63, 0, 0, 196},   {63, 0, 53, 200},
    {63, 0, 63, 201},  {63, 53, 0, 220},  {63, 53, 53, 224}, {63, 53, 63, 225}, {63, 63, 0, 226},
    {63, 63, 53, 230}, {63, 63, 63, 231}, {2, 2, 2, 232},    {7, 7, 7, 234},    {12, 12, 12, 236},
    {34, 34, 34, 245}, {39, 39, 39, 247}, {44, 44, 44, 249},
};

// The entry of a colour of EXACTES; -1 for any other.
int entree_exacte(const std::uint8_t p[3]) {
    for (const Exacte& e : EXACTES)
        if (e.r == p[0] && e.g == p[1] && e.b == p[2]) return e.index;
    return -1;
}

// A colour as the terminal holds it: 24-bit, or an index of its palette.
constexpr int INDEXEE = 1 << 24;

// Where the picture sits: the largest 4:3 picture of half cells, centred.
struct Disposition {
    int lignes, colonnes;
    int x0, y0, largeur, rangees;
    int x_pixels = 0, y_pixels = 0; // the terminal's size in pixels, when it tells it
};
const Disposition dispositions[] = {
    {24, 80, 8, 0, 64, 24},    // as high as the terminal: 48 half cells, 64 columns
    {50, 160, 13, 0, 133, 50}, // the benchmark's terminal
    {60, 40, 0, 22, 40, 15},   // as wide as the terminal: 30 half cells
    {1, 1, 0, 0, 1, 1},        // the smallest: one cell
    {3, 10, 1, 0, 8, 3},       // tiny: 6 half cells high, 8 columns
    {20, 400, 173, 0, 53, 20}, // very wide
    // In real pixels: xterm's cells of 6x13, 416x312 pixels (4:3) in 69 columns.
    {24, 80, 5, 0, 69, 24, 480, 312},
    // kitty's of 9x18 at 71x26: 624x468 pixels in 69 columns.
    {26, 71, 1, 0, 69, 26, 639, 468},
};

std::mt19937 hasard(5);

// In 256 colours, only colours that are exactly an entry (set by ouvre).
bool palette_exacte = false;

void palette_au_hasard() {
    outp(PORT_DAC_INDEX, 0);
    for (int i = 0; i < 256; ++i) {
        if (palette_exacte) {
            const Exacte& e = EXACTES[hasard() % std::size(EXACTES)];
            for (const std::uint8_t c : {e.r, e.g, e.b})
                outp(PORT_DAC_DONNEES, c);
        } else {
            for (int k = 0; k < 3; ++k)
                outp(PORT_DAC_DONNEES, static_cast<std::uint8_t>(hasard() % 64));
        }
    }
}

void image_au_hasard() {
    for (auto& p : memoire_video)
        p = static_cast<char>(hasard());
}

class ImageTerminal : public testing::Test {
  protected:
    // `utf8`: the locale's characters, and so the terminal's, are UTF-8.
    // `term`: what the terminal says it is (an xterm's escapes all the same).
    void ouvre(const Disposition& d, bool vraies, bool utf8 = true,
               const char* term = "xterm-256color") {
        disposition = d;
        vraies_couleurs = vraies;
        palette_exacte = !vraies;
        demi_blocs = utf8;
        setenv("LC_ALL", utf8 ? "C.UTF-8" : "C", 1);
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(d.lignes);
        ws.ws_col = static_cast<unsigned short>(d.colonnes);
        ws.ws_xpixel = static_cast<unsigned short>(d.x_pixels);
        ws.ws_ypixel = static_cast<unsigned short>(d.y_pixels);
        ASSERT_EQ(openpty(&maitre, &esclave, nullptr, nullptr, &ws), 0);
        fcntl(maitre, F_SETFL, fcntl(maitre, F_GETFL) | O_NONBLOCK);
        vt = vterm_new(d.lignes, d.colonnes);
        vterm_set_utf8(vt, 1);
        vs = vterm_obtain_screen(vt);
        vterm_screen_reset(vs, 1);

        setenv("TERM", term, 1); // what the emulator below understands
        if (vraies)
            setenv("COLORTERM", "truecolor", 1);
        else
            unsetenv("COLORTERM");
        descripteur = terminal_descripteur;
        terminal_descripteur = esclave;
        ordre = ordre_afficheurs;
        ordre_afficheurs = seulement_terminal;
        affichage_ouvre();
        ASSERT_EQ(afficheur_actif(), &afficheur_terminal);
    }

    void TearDown() override {
        affichage_ferme();
        if (ordre) ordre_afficheurs = ordre;
        terminal_descripteur = descripteur;
        if (vt) vterm_free(vt);
        if (esclave >= 0) close(esclave);
        if (maitre >= 0) close(maitre);
    }

    // Everything the backend wrote so far, fed to the emulator.
    std::string lit() {
        std::string tout;
        char t[65536];
        for (ssize_t n; (n = read(maitre, t, sizeof t)) > 0;) {
            tout.append(t, static_cast<std::size_t>(n));
            vterm_input_write(vt, t, static_cast<std::size_t>(n));
        }
        if (!demi_blocs) {
            for (const char c : tout)
                EXPECT_EQ(c & 0x80, 0) << "a byte past ASCII for a terminal that is not UTF-8";
        }
        return tout;
    }

    // Bytes written to the pseudo-terminal that the reading side has not had yet.
    bool en_route() const {
        int n = 0;
        return ioctl(esclave, TIOCOUTQ, &n) == 0 && n > 0;
    }

    bool montre() { return afficheur_actif()->montre(memoire_video, palette_dac()); }

    // Shows the picture until it is all out (a big frame takes several
    // writes); returns what was written.
    std::string montre_jusqu_au_bout() {
        std::string tout;
        for (int i = 0; i < 10000; ++i) {
            const bool pris = montre();
            const std::string s = lit();
            tout += s;
            if (pris && s.empty()) return tout;
        }
        ADD_FAILURE() << "the frame never got out";
        return tout;
    }

    void redimensionne(const Disposition& d) {
        disposition = d;
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(d.lignes);
        ws.ws_col = static_cast<unsigned short>(d.colonnes);
        ws.ws_xpixel = static_cast<unsigned short>(d.x_pixels);
        ws.ws_ypixel = static_cast<unsigned short>(d.y_pixels);
        ioctl(maitre, TIOCSWINSZ, &ws);
        vterm_set_size(vt, d.lignes, d.colonnes);
    }

    int couleur(unsigned char index) const {
        const auto& p = palette_dac()[index];
        if (!vraies_couleurs) return INDEXEE | entree_exacte(p); // -1: never what a cell holds
        return test::NIVEAU_8[p[0]] << 16 | test::NIVEAU_8[p[1]] << 8 | test::NIVEAU_8[p[2]];
    }

    // (libvterm gives the 256 colours values of its own: the index is what counts.)
    static int tenue(VTermColor c) {
        if (VTERM_COLOR_IS_INDEXED(&c)) return INDEXEE | c.indexed.idx;
        return c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue;
    }

    // Every cell of the terminal against the picture: in the picture's frame
    // the upper half block with the upper pixel in front and the lower one
    // behind (or a blank when both are the same colour), elsewhere a blank on
    // the border's colour.
    // Without half blocks, a blank on the colour of the cell's middle pixel.
    testing::AssertionResult conforme() const {
        const Disposition& d = disposition;
        const int h = 2 * d.rangees;
        int fautes = 0;
        std::string premiere;
        for (int l = 0; l < d.lignes; ++l) {
            for (int c = 0; c < d.colonnes; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(vs, VTermPos{l, c}, &cell);
                const bool blanc = cell.chars[0] == 0 || cell.chars[0] == ' ';
                const int pc = c - d.x0, pl = l - d.y0;
                bool bon;
                std::string attendu;
                if (pc < 0 || pc >= d.largeur || pl < 0 || pl >= d.rangees) {
                    // Around the picture, its border colour: colour register 0.
                    bon = blanc && tenue(cell.bg) == couleur(0);
                    attendu = "a blank on colour 0";
                } else {
                    const int sx = (2 * pc + 1) * 320 / (2 * d.largeur);
                    int yh = (4 * pl + 1) * 200 / (2 * h), yb = (4 * pl + 3) * 200 / (2 * h);
                    if (!demi_blocs) yh = yb = (2 * pl + 1) * 200 / (2 * d.rangees);
                    const int haut =
                        couleur(static_cast<unsigned char>(memoire_video[yh * 320 + sx]));
                    const int bas =
                        couleur(static_cast<unsigned char>(memoire_video[yb * 320 + sx]));
                    if (cell.chars[0] == 0x2580)
                        bon = tenue(cell.fg) == haut && tenue(cell.bg) == bas;
                    else
                        bon = blanc && haut == bas && tenue(cell.bg) == bas;
                    attendu = "the pixels of (" + std::to_string(sx) + ", " + std::to_string(yh) +
                              ") and (" + std::to_string(sx) + ", " + std::to_string(yb) + ")";
                }
                if (!bon && fautes++ == 0) {
                    premiere = "cell (" + std::to_string(l) + ", " + std::to_string(c) +
                               ") should show " + attendu + "; it holds U+" +
                               std::to_string(cell.chars[0]);
                }
            }
        }
        if (fautes == 0) return testing::AssertionSuccess();
        return testing::AssertionFailure() << fautes << " cells wrong; first: " << premiere;
    }

    static inline const Afficheur* const seulement_terminal[] = {&afficheur_terminal, nullptr};
    int maitre = -1, esclave = -1;
    VTerm* vt = nullptr;
    VTermScreen* vs = nullptr;
    Disposition disposition{};
    bool vraies_couleurs = false;
    bool demi_blocs = true;
    // Set by ouvre(), given back as they were; no multiplexer, whatever the caller's.
    test::VariablesFixees variables{{"TERM", nullptr},
                                    {"LC_ALL", nullptr},
                                    {"COLORTERM", nullptr},
                                    {"TMUX", nullptr},
                                    {"STY", nullptr}};
    int descripteur = -1;
    const Afficheur* const* ordre = nullptr;
};

int compte(const std::string& s, const std::string& motif) {
    int n = 0;
    for (std::size_t i = s.find(motif); i != std::string::npos; i = s.find(motif, i + 1))
        ++n;
    return n;
}

struct CasImage {
    Disposition disposition;
    bool vraies;
    bool utf8;
};

class ImageTerminalCas : public ImageTerminal, public testing::WithParamInterface<CasImage> {};

TEST_P(ImageTerminalCas, ChaqueCelluleMontreSesDeuxPixelsDansLaPalette) {
    ASSERT_NO_FATAL_FAILURE(ouvre(GetParam().disposition, GetParam().vraies, GetParam().utf8));
    palette_au_hasard();
    image_au_hasard();
    montre_jusqu_au_bout();
    EXPECT_TRUE(conforme());
    // Another picture: what is sent now is only what changed, and it is right too.
    image_au_hasard();
    montre_jusqu_au_bout();
    EXPECT_TRUE(conforme());
}

std::vector<CasImage> cas_images() {
    std::vector<CasImage> v;
    for (const auto& d : dispositions) {
        v.push_back({d, true, true});
        v.push_back({d, false, true});
    }
    // A locale whose characters are not UTF-8 (LANG=C, say): blanks only.
    for (const auto& d : {dispositions[0], dispositions[4]}) {
        v.push_back({d, true, false});
        v.push_back({d, false, false});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Tailles, ImageTerminalCas, testing::ValuesIn(cas_images()),
                         [](const testing::TestParamInfo<CasImage>& i) {
                             return std::to_string(i.param.disposition.colonnes) + "x" +
                                    std::to_string(i.param.disposition.lignes) +
                                    (i.param.disposition.x_pixels > 0
                                         ? "_" + std::to_string(i.param.disposition.x_pixels) +
                                               "x" + std::to_string(i.param.disposition.y_pixels)
                                         : "") +
                                    (i.param.vraies ? "_24bits" : "_256couleurs") +
                                    (i.param.utf8 ? "" : "_sansUtf8");
                         });

TEST_F(ImageTerminal, SeulesLesCellulesChangeesSontRenvoyeesSansRepeterLesCouleurs) {
    ASSERT_NO_FATAL_FAILURE(ouvre(dispositions[0], true));
    palette_au_hasard();
    std::memset(memoire_video, 7, sizeof memoire_video);
    montre_jusqu_au_bout();
    ASSERT_TRUE(conforme());

    // One pixel that only the upper half of cell (5, 10) of the picture shows.
    const int x = (2 * 10 + 1) * 320 / (2 * 64), y = (4 * 5 + 1) * 200 / (2 * 48);
    memoire_video[y * 320 + x] = 9;
    std::string s = montre_jusqu_au_bout();
    EXPECT_TRUE(conforme());
    EXPECT_EQ(compte(s, "\u2580"), 1) << s;
    EXPECT_EQ(compte(s, " "), 0) << s;
    EXPECT_LT(s.size(), 60u) << s;

    EXPECT_EQ(montre_jusqu_au_bout(), "") << "nothing changed, nothing sent";

    // Back as it was: a blank on the background already in force, no colour sequence.
    memoire_video[y * 320 + x] = 7;
    s = montre_jusqu_au_bout();
    EXPECT_TRUE(conforme());
    EXPECT_EQ(compte(s, " "), 1) << s;
    EXPECT_EQ(s.find('m'), std::string::npos) << s;
}

TEST_F(ImageTerminal, UneCouleurNEstEnvoyeeQuaSonChangement) {
    ASSERT_NO_FATAL_FAILURE(ouvre(dispositions[0], true));
    palette_au_hasard();
    outp(PORT_DAC_INDEX, 1); // two colours that no rounding can make one
    for (const std::uint8_t c : {0, 0, 0, 63, 63, 63})
        outp(PORT_DAC_DONNEES, c);
    for (int y = 0; y < 200; ++y) {
        std::memset(memoire_video + y * 320, 1, 160);
        std::memset(memoire_video + y * 320 + 160, 2, 160);
    }
    const std::string s = montre_jusqu_au_bout();
    ASSERT_TRUE(conforme());
    // Each row: one background for its left half, one for its right half; and
    // the border's, once.
    EXPECT_EQ(compte(s, "48;"), 2 * 24 + 1);
    EXPECT_EQ(compte(s, "38;"), 0) << "cells of one colour need no foreground";
    EXPECT_EQ(compte(s, " "), 64 * 24);
}

TEST_F(ImageTerminal, LaBordureSuitLeRegistreDeCouleurZero) {
    for (const bool vraies : {true, false}) {
        SCOPED_TRACE(vraies ? "24-bit" : "256 colours");
        ASSERT_NO_FATAL_FAILURE(ouvre(dispositions[2], vraies));
        palette_au_hasard();
        image_au_hasard();
        montre_jusqu_au_bout();
        ASSERT_TRUE(conforme());
        // Another colour 0, the same picture: the area around it follows.
        const std::uint8_t* avant = palette_dac()[0];
        const bool noir = avant[0] == 0 && avant[1] == 0 && avant[2] == 0;
        const Exacte& e = EXACTES[noir ? std::size(EXACTES) - 1 : 0];
        outp(PORT_DAC_INDEX, 0);
        for (const std::uint8_t c : {e.r, e.g, e.b})
            outp(PORT_DAC_DONNEES, c);
        montre_jusqu_au_bout();
        EXPECT_TRUE(conforme());
        TearDown();
        vt = nullptr;
        maitre = esclave = -1;
    }
}

// GNU screen erases in its own colours, not in the one in force (terminfo
// has no bce): the cells around the picture are painted with blanks instead.
TEST_F(ImageTerminal, SansBceLaBordureEstPeinte) {
    ASSERT_NO_FATAL_FAILURE(ouvre(dispositions[0], true, true, "screen-256color"));
    palette_au_hasard();
    image_au_hasard();
    montre_jusqu_au_bout();
    EXPECT_TRUE(conforme());
    int non_peintes = 0;
    for (int l = 0; l < 24; ++l)
        for (const int c : {0, 7, 72, 79}) { // the columns beside the picture's 64
            VTermScreenCell cell{};
            vterm_screen_get_cell(vs, VTermPos{l, c}, &cell);
            if (cell.chars[0] != ' ') ++non_peintes;
        }
    EXPECT_EQ(non_peintes, 0);
}

TEST_F(ImageTerminal, UnRedimensionnementRedessineTout) {
    ASSERT_NO_FATAL_FAILURE(ouvre(dispositions[0], false));
    palette_au_hasard();
    image_au_hasard();
    montre_jusqu_au_bout();
    ASSERT_TRUE(conforme());
    for (const auto& d : {dispositions[1], dispositions[2], dispositions[0]}) {
        redimensionne(d);
        montre_jusqu_au_bout(); // the same picture, in a new place
        EXPECT_TRUE(conforme()) << d.colonnes << "x" << d.lignes;
    }
}

TEST_F(ImageTerminal, UneImageQueLeTerminalNePeutPrendreEstSauteeEtLaSuivanteArriveEntiere) {
    ASSERT_NO_FATAL_FAILURE(ouvre(dispositions[1], true));
    palette_au_hasard();
    // Nobody reads the terminal: its buffer fills, and frames must be skipped,
    // not waited for.
    int sautees = 0;
    for (int i = 0; i < 40; ++i) {
        image_au_hasard();
        if (!montre()) ++sautees;
    }
    EXPECT_GT(sautees, 0);
    EXPECT_EQ(fcntl(esclave, F_GETFL) & O_NONBLOCK, 0) << "the shared terminal was left blocking";
    // Read again: the frame cut short is finished first, then the last picture comes whole.
    lit();
    montre_jusqu_au_bout();
    EXPECT_TRUE(conforme());

    // A terminal full before the frame begins (here of NULs, which terminals
    // ignore): the frame is not sent at all, and the next one does not count
    // on it.
    const int autre = open(ptsname(maitre), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(autre, 0);
    // The kernel moves what was written on to the reading side a moment
    // later: full is when a write after a pause still finds no room.
    const std::string nuls(4096, '\0');
    for (int essai = 0; essai < 200; ++essai) {
        bool place = false;
        while (write(autre, nuls.data(), nuls.size()) > 0)
            place = true;
        if (!place && essai > 0) break;
        usleep(10'000);
    }
    image_au_hasard();
    EXPECT_FALSE(montre());
    close(autre);
    lit();
    image_au_hasard();
    montre_jusqu_au_bout();
    EXPECT_TRUE(conforme());
}

// A picture that the terminal took in part is finished while the loop waits
// for the retrace, as soon as the terminal takes more: not at the next picture.
TEST_F(ImageTerminal, UneImageRetenueSeTermineDesQueLeTerminalPrend) {
    ASSERT_NO_FATAL_FAILURE(ouvre({100, 320, 26, 0, 267, 100}, true));
    palette_au_hasard();
    image_au_hasard(); // far more than the pseudo-terminal holds
    ASSERT_TRUE(montre());
    lit();
    ASSERT_FALSE(conforme()) << "the picture should be held, in part";
    ASSERT_NE(en_attendant, nullptr);
    // The terminal reads on, as a terminal does, while the loop waits.
    std::atomic<bool> fin{false};
    std::string lu;
    std::thread lecteur([&] {
        char t[65536];
        while (!fin) {
            pollfd p{maitre, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            for (ssize_t n; (n = read(maitre, t, sizeof t)) > 0;)
                lu.append(t, static_cast<std::size_t>(n));
        }
    });
    en_attendant(horloge.maintenant() + 2'000'000'000);
    while (en_route())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fin = true;
    lecteur.join();
    vterm_input_write(vt, lu.data(), lu.size());
    EXPECT_TRUE(conforme()) << "the rest of the picture did not go out while waiting";
}

TEST_F(ImageTerminal, ApresUneReprisePlusRienNEstSupposeALEcran) {
    ASSERT_NO_FATAL_FAILURE(ouvre(dispositions[0], true));
    palette_au_hasard();
    image_au_hasard();
    montre_jusqu_au_bout();
    ASSERT_TRUE(conforme());
    // Stopped with Ctrl-Z, the terminal was the shell's meanwhile; then fg.
    const char efface[] = "\x1b[0m\x1b[2J";
    vterm_input_write(vt, efface, sizeof efface - 1);
    std::raise(SIGCONT);
    montre_jusqu_au_bout();
    EXPECT_TRUE(conforme());
}

TEST(ChoixAffichage, SansAffichageNiTerminalLeRythmeResteSansImage) {
    // No display, whatever the caller has; TERM and TERMINFO are set below.
    const test::VariablesFixees variables{{"DISPLAY", nullptr},
                                          {"WAYLAND_DISPLAY", nullptr},
                                          {"SDL_VIDEODRIVER", nullptr},
                                          {"TERM", nullptr},
                                          {"TERMINFO", nullptr}};
    int tube[2];
    ASSERT_EQ(pipe(tube), 0);
    const int avant = terminal_descripteur;
    terminal_descripteur = tube[1];
    const Afficheur* const* ordre = ordre_afficheurs;
    ordre_afficheurs = afficheurs_du_programme;
    affichage_ouvre();
    EXPECT_EQ(afficheur_actif(), &afficheur_aucun);
    affichage_ferme();

    // A terminal on the way out: the picture goes there.
    int maitre = -1, esclave = -1;
    ASSERT_EQ(openpty(&maitre, &esclave, nullptr, nullptr, nullptr), 0);
    terminal_descripteur = esclave;
    setenv("TERM", "xterm-256color", 1);
    affichage_ouvre();
    EXPECT_EQ(afficheur_actif(), &afficheur_terminal);
    affichage_ferme();

    // A terminal that says it is dumb, or whose terminfo cannot move the
    // cursor, gets no picture: not a single escape sequence.
    char dossier[] = "/tmp/toupie-terminfo-XXXXXX";
    ASSERT_NE(mkdtemp(dossier), nullptr);
    const std::string source = std::string(dossier) + "/sans-curseur.ti";
    {
        std::FILE* f = std::fopen(source.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("sanscurseur|a terminal that cannot move its cursor,\n"
                   "\tam, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n",
                   f);
        std::fclose(f);
    }
    const std::string tic = "tic -x -o " + std::string(dossier) + " " + source + " 2>/dev/null";
    const bool compile = std::system(tic.c_str()) == 0;
    setenv("TERMINFO", dossier, 1);
    fcntl(maitre, F_SETFL, fcntl(maitre, F_GETFL) | O_NONBLOCK);
    const char* const termes[] = {"dumb", "", "sanscurseur", nullptr};
    for (const char* terme : termes) {
        SCOPED_TRACE(terme ? terme : "unset");
        if (terme == nullptr)
            unsetenv("TERM");
        else
            setenv("TERM", terme, 1);
        affichage_ouvre();
        EXPECT_EQ(afficheur_actif(), &afficheur_aucun);
        affichage_ferme();
    }
    EXPECT_TRUE(compile) << tic;
    EXPECT_EQ(std::system(("rm -rf " + std::string(dossier)).c_str()), 0);
    char octet;
    EXPECT_EQ(read(maitre, &octet, 1), -1); // not a byte was written

    ordre_afficheurs = ordre;
    terminal_descripteur = avant;
    for (const int fd : {tube[0], tube[1], maitre, esclave})
        close(fd);
}

} // namespace
} // namespace toupie::plateforme

namespace toupie::plateforme {
namespace {

// stty rows 65535 cols 65535: the picture can use 320 columns and 100 rows of
// half blocks, no more; it stays in the middle.
TEST_F(ImageTerminal, UnTerminalImmenseGardeLImageAuMilieu) {
    ASSERT_NO_FATAL_FAILURE(ouvre(dispositions[0], true));
    palette_au_hasard();
    image_au_hasard();
    winsize ws{};
    ws.ws_row = ws.ws_col = 65535;
    ioctl(maitre, TIOCSWINSZ, &ws);
    const std::string s = montre_jusqu_au_bout();
    // 100 rows of 267 columns (4:3), from row (65535 - 100) / 2 and column (65535 - 267) / 2.
    EXPECT_NE(s.find("\x1b[32718;32635H"), std::string::npos);
    EXPECT_NE(s.find("\x1b[32817;32635H"), std::string::npos) << "the last row";
    EXPECT_EQ(s.find("\x1b[32818;"), std::string::npos) << "a row too many";
    EXPECT_EQ(compte(s, "\u2580") + compte(s, " "), 267 * 100);
}

} // namespace
} // namespace toupie::plateforme

namespace toupie::plateforme {
namespace {

// A slow terminal: it reads what waits once a retrace, and its buffer (the
// pseudo-terminal's) holds less than a picture. Every picture that the display
// began is on the screen whole at some retrace: the rest of a picture cut
// short is never followed at once by the next one.
TEST_F(ImageTerminal, ChaqueImageArriveEntiereDansUnTerminalLent) {
    ASSERT_NO_FATAL_FAILURE(ouvre({100, 320, 26, 0, 267, 100}, true));
    palette_au_hasard();
    std::memset(memoire_video, 0, sizeof memoire_video);
    montre_jusqu_au_bout();
    std::vector<std::vector<char>> images;
    std::vector<bool> commencees, vues;
    // A retrace: the terminal reads what waits, and shows a picture, or a mix.
    auto retrace = [&](bool nouvelle) {
        if (nouvelle) {
            images.emplace_back(memoire_video, memoire_video + sizeof memoire_video);
            commencees.push_back(montre());
            vues.push_back(false);
        } else {
            montre();
        }
        do { // all that was written: the kernel hands it over a moment later
            lit();
        } while (en_route());
        for (std::size_t j = images.size(); j-- > 0 && j + 8 > images.size();) {
            if (!commencees[j] || vues[j]) continue;
            std::memcpy(memoire_video, images[j].data(), images[j].size());
            if (conforme()) {
                vues[j] = true;
                break;
            }
        }
        std::memcpy(memoire_video, images.back().data(), images.back().size());
    };
    for (int i = 0; i < 24; ++i) {
        // Eight pixel rows of noise: four rows of cells, about 40 KB in 24-bit colour.
        for (int p = 0; p < 8 * 320; ++p)
            memoire_video[p] = static_cast<char>(hasard());
        retrace(true);
    }
    for (int i = 0; i < 8; ++i)
        retrace(false); // the same picture: what was held goes out
    int commencees_n = 0;
    for (std::size_t j = 0; j < images.size(); ++j) {
        if (!commencees[j]) continue;
        ++commencees_n;
        EXPECT_TRUE(vues[j]) << "picture " << j << " never whole";
    }
    EXPECT_GT(commencees_n, 3);
}

} // namespace
} // namespace toupie::plateforme
