// The picture in pixels: where it goes in the terminal, and the terminal
// picture choosing it when the terminal says it draws pixels.
#include "platform/terminal/image_pixels.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/affichage.h"
#include "platform/terminal/image_terminal.h"
#include "platform/terminal/kitty.h"
#include "platform/vga.h"
#include "tests/support/environnement.h"

namespace toupie::plateforme {
namespace {

// A terminal of `lignes` x `colonnes` cells of `l` x `h` pixels, drawing
// sixels of `sixel_l` x `sixel_h` at most (0: not said).
Terminal en_cellules(int lignes, int colonnes, int l, int h, int sixel_l = 0, int sixel_h = 0) {
    Terminal t;
    t.lignes = lignes;
    t.colonnes = colonnes;
    t.cellule_l = l;
    t.cellule_h = h;
    t.sixel_largeur = sixel_l;
    t.sixel_hauteur = sixel_h;
    return t;
}

// The picture laid out as `cadre`, from cell (`ligne`, `colonne`).
testing::AssertionResult place_attendue(const ImagePixels& p, const Cadre& cadre, int ligne,
                                        int colonne) {
    const Cadre& v = p.cadre;
    if (v.largeur == cadre.largeur && v.hauteur == cadre.hauteur && v.dx == cadre.dx &&
        v.dy == cadre.dy && p.ligne == ligne && p.colonne == colonne)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << v.largeur << "x" << v.hauteur << " offset " << v.dx << "," << v.dy << " in cell "
           << p.ligne << "," << p.colonne << "; expected " << cadre.largeur << "x" << cadre.hauteur
           << " offset " << cadre.dx << "," << cadre.dy << " in cell " << ligne << "," << colonne;
}

TEST(ImagePixels, LaPlusGrandeImage43CentreeDansLesPixels) {
    struct Cas {
        Codage codage;
        int lignes, colonnes, cellule_l, cellule_h;
        Cadre cadre;
        int ligne, colonne;
    };
    const Cas cas[] = {
        // xterm at 80x24, cells of 6x13, the last row free: 480x299, so 398x299 from x 41.
        {Codage::sixel, 24, 80, 6, 13, {398, 299, 5, 0}, 0, 6},
        // The benchmark's terminal: 960x720 exactly.
        {Codage::kitty, 48, 96, 10, 15, {960, 720, 0, 0}, 0, 0},
        {Codage::sixel, 49, 96, 10, 15, {960, 720, 0, 0}, 0, 0},
        // kitty at 71x20 cells of 9x20 (639x400): 533x400 from x 53, cell 5 and 8 pixels in.
        {Codage::kitty, 20, 71, 9, 20, {533, 400, 8, 0}, 0, 5},
        // Tall: 320x240 in 320x600, from y 180.
        {Codage::kitty, 40, 32, 10, 15, {320, 240, 0, 0}, 12, 0},
        // stty rows 65535 cols 65535: no more than 1920x1440, in the middle.
        {Codage::kitty, 65535, 65535, 10, 20, {1920, 1440, 5, 10}, 32731, 32671},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::to_string(c.colonnes) + "x" + std::to_string(c.lignes));
        ImagePixels p;
        ASSERT_TRUE(dispose_pixels(p, c.codage,
                                   en_cellules(c.lignes, c.colonnes, c.cellule_l, c.cellule_h)));
        EXPECT_TRUE(place_attendue(p, c.cadre, c.ligne, c.colonne));
    }
    ImagePixels p;
    const Codage sixel = Codage::sixel;
    EXPECT_FALSE(dispose_pixels(p, sixel, en_cellules(1, 80, 6, 13)))
        << "one row, kept free: no room";
    // Cells that no terminal has: refused, so that no offset in them can grow the picture.
    EXPECT_FALSE(dispose_pixels(p, sixel, en_cellules(24, 80, 2147483647, 2147483647)));
    EXPECT_FALSE(dispose_pixels(p, sixel, en_cellules(24, 80, 9, CELLULE_PIXELS_MAX + 1)));
    EXPECT_FALSE(dispose_pixels(p, sixel, en_cellules(24, 80, 0, 0))) << "cells of unknown size";
}

// xterm says the largest sixel it draws (XTSMGRAPHICS) and drops a larger one
// without a word: the image, its blank offset in the first cell included,
// stays within that size.
TEST(ImagePixels, UnSixelResteDansLaTailleQueLeTerminalDessine) {
    struct Cas {
        int lignes, colonnes, sixel_l, sixel_h;
        Cadre cadre;
        int ligne, colonne;
    };
    // Cells of 6x13, the last row free.
    const Cas cas[] = {
        // A maximised xterm (1920x1040): 1000x750 would start 4 pixels into its cell.
        {80, 320, 1000, 975, {996, 747, 0, 10}, 10, 77},
        // 168 columns: 1008 pixels, the most of 1000 not far from it.
        {70, 168, 1000, 800, {996, 747, 0, 10}, 5, 1},
        // The height the bound: 500 would start 3 pixels into its cell, then 2, then 1.
        {80, 320, 1000, 500, {658, 494, 1, 6}, 20, 105},
        // At 80x24 the window is the bound: nothing changes.
        {24, 80, 480, 312, {398, 299, 5, 0}, 0, 6},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::to_string(c.colonnes) + "x" + std::to_string(c.lignes) + " within " +
                     std::to_string(c.sixel_l) + "x" + std::to_string(c.sixel_h));
        ImagePixels p;
        const Terminal t = en_cellules(c.lignes, c.colonnes, 6, 13, c.sixel_l, c.sixel_h);
        ASSERT_TRUE(dispose_pixels(p, Codage::sixel, t));
        EXPECT_LE(p.cadre.dx + p.cadre.largeur, c.sixel_l);
        EXPECT_LE(p.cadre.dy + p.cadre.hauteur, c.sixel_h);
        EXPECT_TRUE(place_attendue(p, c.cadre, c.ligne, c.colonne));
        // kitty draws any size: the bound is sixel's alone.
        ASSERT_TRUE(dispose_pixels(p, Codage::kitty, t));
        EXPECT_GE(p.cadre.largeur, c.cadre.largeur);
    }
    ImagePixels p;
    EXPECT_FALSE(dispose_pixels(p, Codage::sixel, en_cellules(24, 80, 6, 13, 4, 4)))
        << "smaller than a cell's offset could be";
}

// The terminal picture in a pseudo-terminal that echoes nothing, whose other
// side answers the query as kitty or xterm as a VT340 did.
class PixelsDuTerminal : public testing::Test {
  protected:
    void ouvre(const char* reponses, int lignes, int colonnes, int px, int py) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(lignes);
        ws.ws_col = static_cast<unsigned short>(colonnes);
        ws.ws_xpixel = static_cast<unsigned short>(px);
        ws.ws_ypixel = static_cast<unsigned short>(py);
        ASSERT_EQ(openpty(&maitre, &esclave, nullptr, nullptr, &ws), 0);
        termios t{};
        tcgetattr(esclave, &t);
        cfmakeraw(&t);
        tcsetattr(esclave, TCSANOW, &t);
        fcntl(maitre, F_SETFL, fcntl(maitre, F_GETFL) | O_NONBLOCK);
        terminal_oublie_capacites();
        descripteur = terminal_descripteur;
        terminal_descripteur = esclave;
        ordre = ordre_afficheurs;
        ordre_afficheurs = seulement_terminal;
        // The other side: the answer once the query is there.
        std::thread repond([this, reponses] {
            std::string lu;
            for (int i = 0; i < 200 && lu.find("\x1b[c") == std::string::npos; ++i) {
                lu += lit();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            requete = lu;
            (void)!write(maitre, reponses, std::strlen(reponses));
        });
        affichage_ouvre();
        repond.join();
        ASSERT_EQ(afficheur_actif(), &afficheur_terminal);
    }
    void TearDown() override {
        affichage_ferme();
        terminal_oublie_capacites();
        if (ordre) ordre_afficheurs = ordre;
        if (descripteur >= 0) terminal_descripteur = descripteur;
        if (esclave >= 0) close(esclave);
        if (maitre >= 0) close(maitre);
    }
    std::string lit() const {
        std::string s;
        char t[65536];
        for (ssize_t n; (n = read(maitre, t, sizeof t)) > 0;)
            s.append(t, static_cast<std::size_t>(n));
        return s;
    }
    std::string montre_et_lit() {
        std::string s;
        for (int i = 0; i < 100; ++i) {
            const bool pris = afficheur_actif()->montre(memoire_video, palette_dac());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::string l = lit();
            s += l;
            if (pris && l.empty()) break;
        }
        return s;
    }
    // A size without pixels, and a picture shown in it: half blocks.
    void ws_demi_blocs() {
        winsize ws{24, 80, 0, 0};
        ioctl(maitre, TIOCSWINSZ, &ws);
        memoire_video[0] ^= 1;
        EXPECT_NE(montre_et_lit().find("\x1b[48;"), std::string::npos);
    }
    // Colour register 0, the border's, black; 3, the picture's, grey.
    static void noir_autour() {
        outp(PORT_DAC_INDEX, 0);
        for (const std::uint8_t c : {0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 40, 40})
            outp(PORT_DAC_DONNEES, c);
    }
    static inline const Afficheur* const seulement_terminal[] = {&afficheur_terminal, nullptr};
    // A terminal that takes escape sequences, UTF-8, no multiplexer: the rest
    // is said by the answers alone.
    test::VariablesFixees variables{{"TERM", "xterm-256color"},
                                    {"LC_ALL", "C.UTF-8"},
                                    {"COLORTERM", nullptr},
                                    {"TMUX", nullptr},
                                    {"STY", nullptr}};
    int maitre = -1, esclave = -1, descripteur = -1;
    const Afficheur* const* ordre = nullptr;
    std::string requete;
};

int compte(const std::string& s, const std::string& motif) {
    int n = 0;
    for (std::size_t i = s.find(motif); i != std::string::npos; i = s.find(motif, i + 1))
        ++n;
    return n;
}

TEST_F(PixelsDuTerminal, KittyRecoitUneImageRemplaceeSurPlace) {
    ASSERT_NO_FATAL_FAILURE(ouvre("\x1b_Gi=31;OK\x1b\\\x1b[4;720;960t\x1b[6;15;10t\x1b[?2026;2$y"
                                  "\x1bP1$r48:2:1:2:3m\x1b\\\x1b[?62;c",
                                  48, 96, 960, 720));
    EXPECT_NE(requete.find("a=q"), std::string::npos) << "the graphics query was sent";
    noir_autour();
    std::memset(memoire_video, 3, sizeof memoire_video);
    std::string s = montre_et_lit();
    // One picture: synchronized, the screen cleared to the border's colour,
    // the image at the top left.
    EXPECT_EQ(s.rfind("\x1b[?2026h\x1b[0;48;2;0;0;0m\x1b[2J\x1b[1;1H\x1b_Ga=T,f=100,", 0), 0u)
        << s.substr(0, 80);
    EXPECT_TRUE(s.ends_with("\x1b\\\x1b[?2026l"));
    EXPECT_NE(s.find("s=960,v=720,X=0,Y=0"), std::string::npos);
    EXPECT_EQ(montre_et_lit(), "") << "the same picture: nothing sent";
    memoire_video[100] = 4;
    s = montre_et_lit();
    EXPECT_EQ(compte(s, "\x1b_Ga=T"), 1);
    EXPECT_NE(s.find(",i=" + std::to_string(IMAGE_KITTY) + ","), std::string::npos)
        << "the same image id";
    EXPECT_EQ(s.find("\x1b[2J"), std::string::npos) << "not cleared again";
    // A resize: laid out again, the screen cleared.
    winsize ws{};
    ws.ws_row = 20;
    ws.ws_col = 71;
    ws.ws_xpixel = 639;
    ws.ws_ypixel = 400;
    ioctl(maitre, TIOCSWINSZ, &ws);
    s = montre_et_lit();
    EXPECT_NE(s.find("\x1b[2J\x1b[1;6H"), std::string::npos);
    EXPECT_NE(s.find("s=533,v=400,X=8,Y=0"), std::string::npos);
    // The end: the image out of the terminal's memory.
    affichage_ferme();
    EXPECT_NE(lit().find("\x1b_Ga=d,d=I,q=2,i=" + std::to_string(IMAGE_KITTY)), std::string::npos);
}

// A size without pixels for a moment (a resize to 0x0, to pixel fields of 0):
// half blocks for that moment, and the terminal's own mode again after it,
// the kitty image deleted at the end as ever.
TEST_F(PixelsDuTerminal, UneTailleSansPixelsNeFaitQuUnMoment) {
    // kitty without its cell size: only the kernel's pixel fields give it.
    ASSERT_NO_FATAL_FAILURE(ouvre("\x1b_Gi=31;OK\x1b\\\x1b[?2026;2$y\x1b[?62;c", 48, 96, 960, 720));
    noir_autour();
    std::memset(memoire_video, 3, sizeof memoire_video);
    EXPECT_NE(montre_et_lit().find("\x1b_Ga=T"), std::string::npos);
    struct Taille {
        unsigned short lignes, colonnes, x, y;
    };
    for (const Taille& t : {Taille{0, 0, 0, 0}, Taille{48, 96, 0, 0}}) {
        SCOPED_TRACE(std::to_string(t.colonnes) + "x" + std::to_string(t.lignes) + ", " +
                     std::to_string(t.x) + "x" + std::to_string(t.y) + " pixels");
        winsize ws{t.lignes, t.colonnes, t.x, t.y};
        ioctl(maitre, TIOCSWINSZ, &ws);
        std::string s = montre_et_lit();
        EXPECT_EQ(s.find("\x1b_Ga=T"), std::string::npos);
        EXPECT_NE(s.find("\x1b_Ga=d,d=I,q=2,i=" + std::to_string(IMAGE_KITTY)), std::string::npos)
            << "the image is not left over the half blocks";
        EXPECT_NE(s.find("\x1b[48;"), std::string::npos) << "half blocks";
        ws = {48, 96, 960, 720};
        ioctl(maitre, TIOCSWINSZ, &ws);
        s = montre_et_lit();
        EXPECT_NE(s.find("\x1b_Ga=T"), std::string::npos) << "kitty again";
        memoire_video[t.x] ^= 1; // another picture for the next turn
    }
    // The end, after half blocks: the image is deleted all the same.
    ws_demi_blocs();
    affichage_ferme();
    EXPECT_NE(lit().find("\x1b_Ga=d,d=I,q=2,i=" + std::to_string(IMAGE_KITTY)), std::string::npos);
}

TEST_F(PixelsDuTerminal, UnVt340RecoitDuSixel) {
    ASSERT_NO_FATAL_FAILURE(ouvre("\x1b[?1;0;256S\x1b[?2;0;480;312S\x1b[?2026;0$y"
                                  "\x1b[?63;1;2;4;6;9;15;16;22;28c",
                                  24, 80, 484, 316));
    noir_autour();
    std::memset(memoire_video, 3, sizeof memoire_video);
    const std::string s = montre_et_lit();
    // No synchronized output: xterm has none. Around the picture colour 16, the 256 colours' black.
    EXPECT_EQ(s.rfind("\x1b[0;48;5;16m\x1b[2J\x1b[1;7H\x1bP0;1;0q\"1;1;403;299", 0), 0u)
        << s.substr(0, 60);
    EXPECT_EQ(s.find("2026"), std::string::npos);
    // A change in the lower part: an image from the top of its row of cells
    // down, which replaces all that the terminal shows there. Frame row 150 is
    // output row 224 of 299, in row 17 of the cells of 13 pixels: from 221.
    std::memset(memoire_video + 150 * LARGEUR_VGA, 4, LARGEUR_VGA);
    const std::string suite = montre_et_lit();
    EXPECT_EQ(suite.rfind("\x1b[18;7H\x1bP0;1;0q\"1;1;403;78#", 0), 0u) << suite.substr(0, 60);
}

TEST_F(PixelsDuTerminal, UnVt340MaximiseRecoitUnSixelQuIlDessine) {
    // xterm's answer in a maximised window (1920x1040, cells of 6x13).
    ASSERT_NO_FATAL_FAILURE(ouvre("\x1b[?1;0;256S\x1b[?2;0;1000;975S\x1b[?2026;0$y"
                                  "\x1b[?63;1;2;4;6;9;15;16;22;28c",
                                  80, 320, 1920, 1040));
    std::memset(memoire_video, 3, sizeof memoire_video);
    const std::string s = montre_et_lit();
    EXPECT_NE(s.find("\x1b[11;78H\x1bP0;1;0q\"1;1;996;757#"), std::string::npos) << s.substr(0, 60);
}

TEST_F(PixelsDuTerminal, SansCouleursAssezLesDemiBlocs) {
    // sixel with the VT340's 16 registers only.
    ASSERT_NO_FATAL_FAILURE(ouvre("\x1b[?1;0;16S\x1b[?63;1;2;4c", 24, 80, 484, 316));
    noir_autour();
    std::memset(memoire_video, 3, sizeof memoire_video);
    const std::string s = montre_et_lit();
    EXPECT_EQ(s.find("\x1bP"), std::string::npos);
    EXPECT_NE(s.find("\x1b[48;"), std::string::npos) << "cells on a coloured background";
    EXPECT_EQ(s.find("\x1b[0;48;"), 0u) << "the screen cleared to the border's colour";
}

// Inside tmux or screen, as their own environment says: the query holds no
// string that the multiplexer would keep as a title or pass on outside.
TEST_F(PixelsDuTerminal, DansUnMultiplexeurNiTitreNiChaine) {
    struct Cas {
        const char* nom;
        const char* valeur;
        const char* term;
        const char* reponse;
    };
    // tmux 3.3a's answer and 3.5a's, built with sixel (which it says whatever the
    // terminal outside draws), byte for byte; screen's as 3.3a's.
    const Cas cas[] = {{"TMUX", "/tmp/tmux-0/default,4242,0", "tmux-256color", "\x1b[?1;2c"},
                       {"TMUX", "/tmp/tmux-0/default,4242,0", "tmux-256color", "\x1b[?1;2;4c"},
                       {"STY", "4243.pts-1.machine", "screen.xterm-256color", "\x1b[?1;2c"}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.nom) + " " + (c.reponse + 1));
        // The fixture gives the variables back as they were.
        for (const char* n : {"TMUX", "STY"})
            unsetenv(n);
        setenv(c.nom, c.valeur, 1);
        setenv("TERM", c.term, 1);
        ASSERT_NO_FATAL_FAILURE(ouvre(c.reponse, 30, 100, 1600, 960));
        EXPECT_NE(requete.find("\x1b[c"), std::string::npos) << "asked";
        for (const char* chaine : {"\x1b_", "\x1bP", "\x1b]", "\x1bk"})
            EXPECT_EQ(requete.find(chaine), std::string::npos) << requete;
        std::memset(memoire_video, 3, sizeof memoire_video);
        const std::string s = montre_et_lit();
        EXPECT_EQ(s.find("\x1b_"), std::string::npos);
        EXPECT_EQ(s.find("\x1bP"), std::string::npos);
        EXPECT_NE(s.find("48;5;"), std::string::npos) << "half blocks in 256 colours";
        TearDown();
        maitre = esclave = descripteur = -1;
        ordre = nullptr;
    }
}

// After a resize the terminal's sizes are asked again, and the picture waits in
// its last layout until they come; those of another size are never taken. As
// VTE answers (its text area alone, no pixels in the kernel's size): tilix's
// 720x504 at 80x24, cells of 9x21.
class TailleRedemandee : public PixelsDuTerminal {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ouvre(VTE_DEPART, 24, 80, 0, 0));
        noir_autour();
        std::memset(memoire_video, 3, sizeof memoire_video);
    }
    void redimensionne(unsigned short lignes, unsigned short colonnes, unsigned short x = 0,
                       unsigned short y = 0) {
        winsize ws{lignes, colonnes, x, y};
        ioctl(maitre, TIOCSWINSZ, &ws);
    }
    // One picture asked for: skipped while the sizes are awaited.
    bool montre(std::string& lu) {
        const bool pris = afficheur_actif()->montre(memoire_video, palette_dac());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        lu = lit();
        return pris;
    }
    // The first cell of the picture, as the whole screen is drawn: its row and column.
    static std::string premiere_cellule(const std::string& s) {
        const std::size_t efface = s.find("\x1b[2J");
        if (efface == std::string::npos) return "";
        const std::size_t p = s.find("\x1b[", efface + 4);
        if (p == std::string::npos) return "";
        const std::size_t h = s.find('H', p);
        return h == std::string::npos ? "" : s.substr(p + 2, h - p - 2);
    }
    static constexpr const char* VTE_DEPART = "\x1b[4;504;720t\x1b[?2026;0$y\x1b[?65;1;9c";
    static constexpr const char* DA_VTE = "\x1b[?65;1;9c";
};

TEST_F(TailleRedemandee, LaZoneDeTexteDeLaTailleDeMaintenant) {
    // 75 columns of 9 pixels, 48 half cells of 10.5: 675x504, centred at column 3.
    EXPECT_EQ(premiere_cellule(montre_et_lit()), "1;3");
    struct Etape {
        const char* nom;
        unsigned short lignes, colonnes;
        bool signal; // SIGWINCH alone: a font zoom
        const char* reponse;
        const char* cellule; // where the picture begins, laid out from that answer
    };
    const Etape etapes[] = {
        // 87 columns of 9, 28 rows of 21 in 98x28: column 6 (at 7x18 cells, 96 from column 2).
        {"agrandi", 28, 98, false, "\x1b[4;588;882t", "1;6"},
        // Zoomed in: cells of 10x24, the same rows and columns: 90 columns from column 5.
        {"zoom", 28, 98, true, "\x1b[4;672;980t", "1;5"},
        // Smaller: 40x20 of 9x21, 40 columns, 13 rows, from row 4.
        {"rapetisse", 20, 40, false, "\x1b[4;420;360t", "4;1"},
    };
    for (const Etape& e : etapes) {
        SCOPED_TRACE(e.nom);
        if (e.signal)
            std::raise(SIGWINCH);
        else
            redimensionne(e.lignes, e.colonnes);
        std::string lu;
        EXPECT_FALSE(montre(lu)) << "the picture waits for the sizes";
        EXPECT_EQ(lu, std::string(REQUETE_TAILLES));
        EXPECT_FALSE(montre(lu));
        EXPECT_EQ(lu, "") << "asked once, nothing drawn meanwhile";
        const std::string reponse = std::string(e.reponse) + DA_VTE;
        ASSERT_EQ(write(maitre, reponse.data(), reponse.size()),
                  static_cast<ssize_t>(reponse.size()));
        EXPECT_EQ(premiere_cellule(montre_et_lit()), e.cellule);
    }
}

TEST_F(TailleRedemandee, LesTaillesDUneAutreTailleSontDemandeesDeNouveau) {
    montre_et_lit();
    redimensionne(28, 98);
    std::string lu;
    EXPECT_FALSE(montre(lu));
    EXPECT_EQ(lu, std::string(REQUETE_TAILLES));
    // Resized again before the answer came: it may be of either size.
    redimensionne(20, 40);
    const std::string vieille = std::string("\x1b[4;588;882t") + DA_VTE;
    ASSERT_EQ(write(maitre, vieille.data(), vieille.size()), static_cast<ssize_t>(vieille.size()));
    EXPECT_FALSE(montre(lu));
    EXPECT_EQ(lu, std::string(REQUETE_TAILLES)) << "asked again";
    const std::string bonne = std::string("\x1b[4;420;360t") + DA_VTE;
    ASSERT_EQ(write(maitre, bonne.data(), bonne.size()), static_cast<ssize_t>(bonne.size()));
    EXPECT_EQ(premiere_cellule(montre_et_lit()), "4;1");
}

// A terminal that answers no more: the picture waits a second, then is laid
// out without the text area of another size (half cells taken as square), and
// takes the answer when it comes late.
TEST_F(TailleRedemandee, SansReponseUneSecondeAuPlus) {
    montre_et_lit();
    redimensionne(28, 98);
    std::string lu;
    const auto debut = std::chrono::steady_clock::now();
    while (!montre(lu) && std::chrono::steady_clock::now() - debut < std::chrono::seconds(3)) {
    }
    const auto attente = std::chrono::steady_clock::now() - debut;
    EXPECT_GE(attente, std::chrono::milliseconds(900));
    EXPECT_LT(attente, std::chrono::milliseconds(2500));
    lu += montre_et_lit();
    EXPECT_NE(premiere_cellule(lu), "");
    EXPECT_NE(premiere_cellule(lu), "1;2") << "not the cell of 80 columns' text area";
    const std::string tard = std::string("\x1b[4;588;882t") + DA_VTE;
    ASSERT_EQ(write(maitre, tard.data(), tard.size()), static_cast<ssize_t>(tard.size()));
    EXPECT_EQ(premiere_cellule(montre_et_lit()), "1;6");
}

// xterm as a VT340: its largest sixel picture grows with the window, asked again.
TEST_F(PixelsDuTerminal, UnVt340AgranditRecoitUnSixelPlusGrand) {
    ASSERT_NO_FATAL_FAILURE(ouvre("\x1b[?1;0;256S\x1b[?2;0;480;312S\x1b[?2026;0$y"
                                  "\x1b[?63;1;2;4;6;9;15;16;22;28c",
                                  24, 80, 484, 316));
    std::memset(memoire_video, 3, sizeof memoire_video);
    EXPECT_NE(montre_et_lit().find("\"1;1;403;299"), std::string::npos);
    winsize ws{54, 150, 904, 704};
    ioctl(maitre, TIOCSWINSZ, &ws);
    memoire_video[0] = 4;
    std::string lu;
    for (int i = 0; i < 100 && lu.find("\x1b[c") == std::string::npos; ++i) {
        EXPECT_FALSE(afficheur_actif()->montre(memoire_video, palette_dac()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        lu += lit();
    }
    EXPECT_EQ(lu, std::string(REQUETE_TAILLES));
    const char reponse[] = "\x1b[?2;0;896;696S\x1b[?63;1;2;4;6;9;15;16;22;28c";
    ASSERT_EQ(write(maitre, reponse, sizeof reponse - 1), static_cast<ssize_t>(sizeof reponse - 1));
    // As wide as the new limit: 896x672, and its offset in its first cell above it.
    const std::string s = montre_et_lit();
    const std::size_t p = s.find("\"1;1;");
    ASSERT_NE(p, std::string::npos) << s.substr(0, 80);
    int l = 0, h = 0;
    ASSERT_EQ(std::sscanf(s.c_str() + p, "\"1;1;%d;%d", &l, &h), 2);
    EXPECT_EQ(l, 896);
    EXPECT_GE(h, 672);
    EXPECT_LE(h, 696) << "within the limit, its offset included";
}

// xterm with sixel scrolling off (DECSDM set) draws an image at the top left
// corner: the picture sets the mode it needs with the screen and gives the
// user's back at the end.
TEST_F(PixelsDuTerminal, SixelScrollingOffRemisALaFin) {
    ASSERT_NO_FATAL_FAILURE(ouvre("\x1b[?1;0;256S\x1b[?2;0;480;312S\x1b[?2026;0$y\x1b[?80;1$y"
                                  "\x1b[?63;1;2;4;6;9;15;16;22;28c",
                                  24, 80, 484, 316));
    EXPECT_NE(requete.find("\x1b[?80$p"), std::string::npos) << "asked";
    std::memset(memoire_video, 3, sizeof memoire_video);
    const std::string s = montre_et_lit();
    const std::size_t mode = s.find("\x1b[?80l");
    ASSERT_NE(mode, std::string::npos) << s.substr(0, 60);
    EXPECT_LT(mode, s.find("\x1bP")) << "before the first image";
    memoire_video[5000] = 4;
    EXPECT_EQ(montre_et_lit().find("\x1b[?80"), std::string::npos) << "set once";
    affichage_ferme();
    const std::string fin = lit();
    EXPECT_TRUE(fin.find("\x1b[?80h") != std::string::npos) << fin;
}

} // namespace
} // namespace toupie::plateforme
