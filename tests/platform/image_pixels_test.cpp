// The picture in pixels: where it goes in the terminal, and the terminal
// picture choosing it when the terminal says it draws pixels.
#include "platform/image_pixels.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/affichage.h"
#include "platform/coeur.h"
#include "platform/image_terminal.h"
#include "platform/vga.h"
#include "tests/support/environnement.h"

namespace toupie::plateforme {
namespace {

TEST(ImagePixels, LaPlusGrandeImage43CentreeDansLesPixels) {
    struct Cas {
        Rendu rendu;
        int lignes, colonnes, cellule_l, cellule_h;
        Cadre cadre;
        int ligne, colonne;
    };
    const Cas cas[] = {
        // xterm at 80x24, cells of 6x13, the last row free: 480x299, so 398x299 from x 41.
        {Rendu::sixel, 24, 80, 6, 13, {398, 299, 5, 0}, 0, 6},
        // The benchmark's terminal: 960x720 exactly.
        {Rendu::kitty, 48, 96, 10, 15, {960, 720, 0, 0}, 0, 0},
        {Rendu::sixel, 49, 96, 10, 15, {960, 720, 0, 0}, 0, 0},
        // kitty at 71x20 cells of 9x20 (639x400): 533x400 from x 53, cell 5 and 8 pixels in.
        {Rendu::kitty, 20, 71, 9, 20, {533, 400, 8, 0}, 0, 5},
        // Tall: 320x240 in 320x600, from y 180.
        {Rendu::kitty, 40, 32, 10, 15, {320, 240, 0, 0}, 12, 0},
        // stty rows 65535 cols 65535: no more than 1920x1440, in the middle.
        {Rendu::kitty, 65535, 65535, 10, 20, {1920, 1440, 5, 10}, 32731, 32671},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::to_string(c.colonnes) + "x" + std::to_string(c.lignes));
        ImagePixels p;
        p.rendu = c.rendu;
        ASSERT_TRUE(dispose_pixels(p, c.lignes, c.colonnes, c.cellule_l, c.cellule_h));
        EXPECT_EQ(p.cadre.largeur, c.cadre.largeur);
        EXPECT_EQ(p.cadre.hauteur, c.cadre.hauteur);
        EXPECT_EQ(p.cadre.dx, c.cadre.dx);
        EXPECT_EQ(p.cadre.dy, c.cadre.dy);
        EXPECT_EQ(p.ligne, c.ligne);
        EXPECT_EQ(p.colonne, c.colonne);
    }
    ImagePixels p;
    p.rendu = Rendu::sixel;
    EXPECT_FALSE(dispose_pixels(p, 1, 80, 6, 13)) << "one row, kept free: no room";
    EXPECT_FALSE(dispose_pixels(p, 24, 80, 0, 0)) << "cells of unknown size";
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
        ordre = ordre_sorties;
        ordre_sorties = seulement_terminal;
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
        ASSERT_EQ(sortie_active(), &sortie_terminal);
    }
    void TearDown() override {
        affichage_ferme();
        terminal_oublie_capacites();
        if (ordre) ordre_sorties = ordre;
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
            const bool pris = sortie_active()->montre(memoire_video, palette_dac());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::string l = lit();
            s += l;
            if (pris && l.empty()) break;
        }
        return s;
    }
    static inline const Sortie* const seulement_terminal[] = {&sortie_terminal, nullptr};
    // A terminal that takes escape sequences, UTF-8, no multiplexer: the rest
    // is said by the answers alone.
    test::VariablesFixees variables{{"TERM", "xterm-256color"},
                                    {"LC_ALL", "C.UTF-8"},
                                    {"COLORTERM", nullptr},
                                    {"TMUX", nullptr},
                                    {"STY", nullptr}};
    int maitre = -1, esclave = -1, descripteur = -1;
    const Sortie* const* ordre = nullptr;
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
    std::memset(memoire_video, 3, sizeof memoire_video);
    std::string s = montre_et_lit();
    // One picture: synchronized, the screen cleared, the image at the top left.
    EXPECT_EQ(s.rfind("\x1b[?2026h\x1b[0m\x1b[2J\x1b[1;1H\x1b_Ga=T,f=100,", 0), 0u)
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

TEST_F(PixelsDuTerminal, UnVt340RecoitDuSixel) {
    ASSERT_NO_FATAL_FAILURE(ouvre("\x1b[?1;0;256S\x1b[?2;0;480;312S\x1b[?2026;0$y"
                                  "\x1b[?63;1;2;4;6;9;15;16;22;28c",
                                  24, 80, 484, 316));
    std::memset(memoire_video, 3, sizeof memoire_video);
    const std::string s = montre_et_lit();
    // No synchronized output: xterm has none.
    EXPECT_EQ(s.rfind("\x1b[0m\x1b[2J\x1b[1;7H\x1bP0;1;0q\"1;1;403;299", 0), 0u) << s.substr(0, 60);
    EXPECT_EQ(s.find("2026"), std::string::npos);
}

TEST_F(PixelsDuTerminal, SansCouleursAssezLesDemiBlocs) {
    // sixel with the VT340's 16 registers only.
    ASSERT_NO_FATAL_FAILURE(ouvre("\x1b[?1;0;16S\x1b[?63;1;2;4c", 24, 80, 484, 316));
    std::memset(memoire_video, 3, sizeof memoire_video);
    const std::string s = montre_et_lit();
    EXPECT_EQ(s.find("\x1bP"), std::string::npos);
    EXPECT_NE(s.find("\x1b[48;"), std::string::npos) << "cells on a coloured background";
}

} // namespace
} // namespace toupie::plateforme
