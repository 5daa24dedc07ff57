// What real terminals answer to the query, byte for byte as they answered it,
// cut into replies and read.
#include "platform/terminal/requete_terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/reponses.h"
#include "tests/support/environnement.h"

namespace toupie::plateforme {
namespace {

Capacites lu;
std::vector<std::string> reponses;

void recue(std::string_view r) {
    reponses.emplace_back(r);
    analyse_reponse(lu, r);
}

struct Cas {
    const char* nom;
    std::string octets; // everything the terminal sent back
    Capacites attendu;
    bool multiplexeur;
    Codage codage;
};

// Captured under Xvfb (Debian 12): the query without the 24-bit colour read
// back, then, for xterm and kitty, the whole query.
const Cas cas[] = {
    {"xterm_vt340",
     "\x1b[?1;0;256S\x1b[?2;0;480;312S\x1b[?2026;0$y\x1b[?63;1;2;4;6;9;15;16;22;28c",
     {true, true, false, 256, 480, 312, 0, 0, 0, 0, false, false},
     false,
     Codage::sixel},
    {"xterm",
     "\x1b[?1;3S\x1b[?2;3S\x1b[?2026;0$y\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     {true, false, false, 0, 0, 0, 0, 0, 0, 0, false, false},
     false,
     Codage::demi_blocs},
    {"mlterm",
     "\x1b[?1;0;1024S\x1b[?1;3;0S\x1b[4;528;800t\x1b[6;22;10t\x1b[?2026;0$y"
     "\x1b[?63;1;2;3;4;6;7;15;18;22;29c",
     {true, true, false, 1024, 0, 0, 800, 528, 10, 22, false, false},
     false,
     Codage::sixel},
    {"kitty",
     "\x1b_Gi=31;OK\x1b\\\x1b[4;400;639t\x1b[6;20;9t\x1b[?2026;2$y\x1b[?62;c",
     {true, false, true, 0, 0, 0, 639, 400, 9, 20, true, false},
     false,
     Codage::kitty},
    {"tmux",
     "\x1b[?1;2c",
     {true, false, false, 0, 0, 0, 0, 0, 0, 0, false, false},
     true,
     Codage::demi_blocs},
    {"xterm_complet",
     "\x1b[?1;3S\x1b[?2;3S\x1b[?2026;0$y\x1bP1$r0;48:2::1:2:3m\x1b\\"
     "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     {true, false, false, 0, 0, 0, 0, 0, 0, 0, false, true},
     false,
     Codage::demi_blocs},
    {"xterm_vt340_complet",
     "\x1b[?1;0;256S\x1b[?2;0;480;312S\x1b[?2026;0$y\x1bP1$r0;48:2::1:2:3m\x1b\\"
     "\x1b[?63;1;2;4;6;9;15;16;22;28c",
     {true, true, false, 256, 480, 312, 0, 0, 0, 0, false, true},
     false,
     Codage::sixel},
    {"kitty_complet",
     "\x1b_Gi=31;OK\x1b\\\x1b[4;396;639t\x1b[6;18;9t\x1b[?2026;2$y\x1bP1$r48:2:1:2:3m\x1b\\"
     "\x1b[?62;c",
     {true, false, true, 0, 0, 0, 639, 396, 9, 18, true, true},
     false,
     Codage::kitty},
    // The Linux console answers CSI c only (and so would a plain VT100 clone).
    {"console_linux",
     "\x1b[?6c",
     {true, false, false, 0, 0, 0, 0, 0, 0, 0, false, false},
     false,
     Codage::demi_blocs},
    // A terminal with sixel but the VT340's 16 registers: not enough.
    {"sixel_16",
     "\x1b[?1;0;16S\x1b[?62;4c",
     {true, true, false, 16, 0, 0, 0, 0, 0, 0, false, false},
     false,
     Codage::demi_blocs},
    // A colour read back as an index of 256: no 24-bit colour; a graphics error.
    {"refus",
     "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1bP1$r0;48;5;16m\x1b\\\x1b[?62;22c",
     {true, false, false, 0, 0, 0, 0, 0, 0, 0, false, false},
     false,
     Codage::demi_blocs},
    // tmux built with sixel (Debian 13's 3.5a) says so whatever the terminal outside
    // draws, and shows a placeholder in one that draws none.
    {"tmux_sixel",
     "\x1b[?1;2;4c",
     {true, true, false, 0, 0, 0, 0, 0, 0, 0, false, false},
     true,
     Codage::demi_blocs},
    // The whole query with XTGETTCAP (xterm 379 with allowTcapOps): RGB=8 with
    // direct colour, RGB=-1 without it; Tc unknown.
    {"xterm_tcap",
     "\x1b[?1;3S\x1b[?2;3S\x1b[?2026;0$y\x1b[?80;2$y\x1bP1$r0;48:2::1:2:3m\x1b\\"
     "\x1bP1+r524742=38\x1b\\\x1bP0+r\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     {true, false, false, 0, 0, 0, 0, 0, 0, 0, false, true},
     false,
     Codage::demi_blocs},
    {"xterm_tcap_sans_couleur_directe",
     "\x1b[?1;3S\x1b[?2;3S\x1b[?2026;0$y\x1b[?80;2$y\x1bP1$r0;48:5:16m\x1b\\"
     "\x1bP1+r524742=2D31\x1b\\\x1bP0+r\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     {true, false, false, 0, 0, 0, 0, 0, 0, 0, false, false},
     false,
     Codage::demi_blocs},
    // zutty 0.14 draws 24-bit but its answers say nothing of it: an invalid
    // DECRQSS, no XTGETTCAP (its ZUTTY_VERSION tells it).
    {"zutty",
     "\x1bP0$r\x1b\\\x1b[?64;1;9;15;21;22c",
     {true, false, false, 0, 0, 0, 0, 0, 0, 0, false, false},
     false,
     Codage::demi_blocs},
};

void attendu_egal(const Capacites& a, const Capacites& b) {
    EXPECT_EQ(a.reponse_da, b.reponse_da);
    EXPECT_EQ(a.sixel_da, b.sixel_da);
    EXPECT_EQ(a.kitty, b.kitty);
    EXPECT_EQ(a.registres, b.registres);
    EXPECT_EQ(a.sixel_largeur, b.sixel_largeur);
    EXPECT_EQ(a.sixel_hauteur, b.sixel_hauteur);
    EXPECT_EQ(a.texte_largeur, b.texte_largeur);
    EXPECT_EQ(a.texte_hauteur, b.texte_hauteur);
    EXPECT_EQ(a.cellule_largeur, b.cellule_largeur);
    EXPECT_EQ(a.cellule_hauteur, b.cellule_hauteur);
    EXPECT_EQ(a.synchro, b.synchro);
    EXPECT_EQ(a.vraies_couleurs, b.vraies_couleurs);
}

TEST(RequeteTerminal, LesReponsesDeVraisTerminaux) {
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // In one read, then a byte a read: the same replies, no key.
        for (const bool octet_par_octet : {false, true}) {
            lu = {};
            reponses.clear();
            Tri t;
            if (octet_par_octet) {
                for (const char o : c.octets) {
                    t.lus += o;
                    trie(t, 0, recue);
                }
            } else {
                t.lus = c.octets;
                trie(t, 0, recue);
            }
            EXPECT_EQ(t.touches, "");
            EXPECT_EQ(t.lus, "");
            EXPECT_TRUE(t.fin_des_reponses);
            std::string ensemble;
            for (const auto& r : reponses)
                ensemble += r;
            EXPECT_EQ(ensemble, c.octets);
            attendu_egal(lu, c.attendu);
            const Environnement env{nullptr, c.multiplexeur};
            EXPECT_EQ(choisit_codage(lu, env), c.codage);
            EXPECT_EQ(vraies_couleurs(lu, env), c.attendu.vraies_couleurs);
        }
    }
}

// XTGETTCAP's answers: RGB or Tc, as a flag or with bits a channel; not what is
// unknown, -1 (xterm without direct colour), 0, or not hexadecimal.
TEST(RequeteTerminal, LesVraiesCouleursDitesParXtgettcap) {
    const struct {
        const char* reponse;
        bool oui;
    } cas_tcap[] = {
        {"\x1bP1+r524742=38\x1b\\", true},          // RGB=8
        {"\x1bP1+r524742=382F382F38\x1b\\", true},  // RGB=8/8/8
        {"\x1bP1+r5463\x1b\\", true},               // Tc
        {"\x1bP1+r436f=323536;524742\x1b\\", true}, // Co=256;RGB
        {"\x1bP1+r524742=2D31\x1b\\", false},       // RGB=-1
        {"\x1bP1+r524742=30\x1b\\", false},         // RGB=0
        {"\x1bP1+r524742=\x1b\\", false},           // an empty value
        {"\x1bP1+r524742=3\x1b\\", false},          // half a byte
        {"\x1bP1+r524742=zz\x1b\\", false},         // not hexadecimal
        {"\x1bP1+r52474=38\x1b\\", false},          // another name
        {"\x1bP1+r436f=323536\x1b\\", false},       // Co=256 alone
        {"\x1bP0+r524742\x1b\\", false},            // unknown (kitty 0.26)
        {"\x1bP1+r\x1b\\", false},
    };
    for (const auto& c : cas_tcap) {
        SCOPED_TRACE(c.reponse + 1);
        ASSERT_EQ(longueur_reponse(c.reponse), static_cast<int>(std::strlen(c.reponse)));
        Capacites cap;
        analyse_reponse(cap, c.reponse);
        EXPECT_EQ(cap.vraies_couleurs, c.oui);
        EXPECT_EQ(vraies_couleurs(cap, {nullptr, false, "xterm-256color", nullptr, false}), c.oui);
    }
}

TEST(RequeteTerminal, SansReponseLesDemiBlocsEtColortermPourLes24Bits) {
    const Capacites rien{};
    EXPECT_EQ(choisit_codage(rien, {nullptr, false}), Codage::demi_blocs);
    EXPECT_FALSE(vraies_couleurs(rien, {nullptr, false}));
    EXPECT_TRUE(vraies_couleurs(rien, {"truecolor", false}));
    EXPECT_TRUE(vraies_couleurs(rien, {"24bit", false}));
    EXPECT_FALSE(vraies_couleurs(rien, {"yes", false}));
    Capacites kitty{};
    kitty.kitty = true;
    EXPECT_EQ(choisit_codage(kitty, {nullptr, true}), Codage::demi_blocs);
}

// Sizes no terminal means (cells of a billion pixels, INT_MAX, past what a
// number holds) are not said: the picture never takes them for real.
TEST(RequeteTerminal, UneTailleHorsDeBorneNEstPasDite) {
    struct Cas {
        const char* reponse;
        Capacites attendu;
    };
    const Capacites rien{};
    Capacites cellule = rien, texte = rien, sixel = rien;
    cellule.cellule_largeur = cellule.cellule_hauteur = CELLULE_PIXELS_MAX;
    texte.texte_largeur = texte.texte_hauteur = ZONE_PIXELS_MAX;
    sixel.sixel_largeur = 1000;
    sixel.sixel_hauteur = 975;
    const Cas cas[] = {
        {"\x1b[6;1000000000;1000000000t", rien},
        {"\x1b[6;2147483647;2147483647t", rien},
        {"\x1b[6;99999999999;9t", rien},
        {"\x1b[6;20;513t", rien},
        {"\x1b[6;512;512t", cellule},
        {"\x1b[4;2147483647;640t", rien},
        {"\x1b[4;65536;640t", rien},
        {"\x1b[4;65535;65535t", texte},
        {"\x1b[?2;0;2147483647;975S", rien},
        {"\x1b[?2;0;1000;975S", sixel},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.reponse);
        Capacites lu{};
        ASSERT_EQ(longueur_reponse(c.reponse), static_cast<int>(std::strlen(c.reponse)));
        analyse_reponse(lu, c.reponse);
        attendu_egal(lu, c.attendu);
    }
}

// The cell from the kernel's size when it is filled in and sensible, else as
// the terminal said: its cell, or its text area over its cells, when that area
// was said at the size it has now (VTE's text area of 720x504 at 80x24 is no
// sign of its cell at 98x28).
TEST(RequeteTerminal, LaCelluleDuNoyauPuisCelleDite) {
    Capacites dite{};
    dite.cellule_largeur = 9;
    dite.cellule_hauteur = 20;
    Capacites texte{};
    texte.texte_largeur = 720;
    texte.texte_hauteur = 480;
    texte.lignes = 24;
    texte.colonnes = 80;
    Capacites texte40 = texte; // said again after a resize to 40 columns
    texte40.texte_largeur = 720;
    texte40.colonnes = 40;
    Capacites texte960 = texte;
    texte960.lignes = texte960.colonnes = 960;
    struct Cas {
        const char* nom;
        int lignes, colonnes, x, y;
        bool dite;
        bool connue;
        int l, h;
        const Capacites* texte = nullptr; // only the text area said
    };
    const Cas cas[] = {
        {"noyau", 24, 80, 640, 480, true, true, 8, 20},
        {"sans pixels du noyau", 24, 80, 0, 0, true, true, 9, 20},
        {"rien de dit", 24, 80, 0, 0, false, false, 0, 0},
        // stty cols 1 rows 1 with the pixel fields at their largest: no cell is that big.
        {"noyau hors de borne", 1, 1, 65535, 65535, true, true, 9, 20},
        {"noyau hors de borne, rien de dit", 1, 1, 65535, 65535, false, false, 0, 0},
        {"plus de cellules que de pixels", 24, 80, 40, 10, false, false, 0, 0},
        {"la zone de texte seule", 24, 80, 0, 0, false, true, 9, 20, &texte},
        // Said at 80 columns, 40 now: not known until it is said again.
        {"la zone de texte d'une autre taille", 24, 40, 0, 0, false, false, 0, 0, &texte},
        {"la zone de texte dite a 40 colonnes", 24, 40, 0, 0, false, true, 18, 20, &texte40},
        {"la zone de texte dite a 80 colonnes, 40 maintenant", 24, 80, 0, 0, false, false, 0, 0,
         &texte40},
        {"la zone de texte, plus de cellules que de pixels", 960, 960, 0, 0, false, false, 0, 0,
         &texte960},
        {"le noyau avant la zone de texte", 24, 80, 640, 480, false, true, 8, 20, &texte},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        int l = -1, h = -1;
        EXPECT_EQ(cellule_en_pixels(c.texte  ? *c.texte
                                    : c.dite ? dite
                                             : Capacites{},
                                    c.lignes, c.colonnes, c.x, c.y, l, h),
                  c.connue);
        if (c.connue) {
            EXPECT_EQ(l, c.l);
            EXPECT_EQ(h, c.h);
        }
    }
}

TEST(RequeteTerminal, LaRequeteFinitParCsiC) {
    EXPECT_TRUE(REQUETE_TERMINAL.ends_with("\x1b[c"));
    EXPECT_EQ(REQUETE_TERMINAL.find("\x1b[c"), REQUETE_TERMINAL.size() - 3);
    // The colour set for the question is taken back before the end.
    EXPECT_LT(REQUETE_TERMINAL.find("\x1b[48;2;1;2;3m"), REQUETE_TERMINAL.find("\x1b[0m"));
}

// Every sequence of `q` is a CSI: ESC [, parameters, intermediates, one final byte.
bool seulement_csi(std::string_view q) {
    std::size_t i = 0;
    while (i < q.size()) {
        if (q[i] != '\x1b' || i + 1 >= q.size() || q[i + 1] != '[') return false;
        i += 2;
        while (i < q.size() && q[i] >= 0x30 && q[i] <= 0x3F)
            ++i;
        while (i < q.size() && q[i] >= 0x20 && q[i] <= 0x2F)
            ++i;
        if (i >= q.size() || q[i] < 0x40 || q[i] > 0x7E) return false;
        ++i;
    }
    return true;
}

TEST(RequeteTerminal, DansUnMultiplexeurQueDesCsiQuIlRepondOuLaisse) {
    struct Cas {
        const char* term;
        const char* tmux;
        const char* sty;
        bool multiplexeur;
    };
    const Cas cas_env[] = {
        {"tmux-256color", "/tmp/tmux-0/default,4242,0", nullptr, true},
        {"screen.xterm-256color", nullptr, "4243.pts-1.machine", true},
        {"xterm-256color", "/tmp/tmux-0/default,4242,0", nullptr, true}, // TERM set over
        {"screen-256color", nullptr, nullptr, true}, // through ssh: only TERM tells
        {"xterm-256color", nullptr, nullptr, false},
        {nullptr, nullptr, nullptr, false},
    };
    const test::VariablesFixees gardes{
        {"TERM", nullptr}, {"TMUX", nullptr}, {"STY", nullptr}, {"COLORTERM", nullptr}};
    const auto pose = [](const char* nom, const char* valeur) {
        if (valeur != nullptr)
            setenv(nom, valeur, 1);
        else
            unsetenv(nom);
    };
    for (const Cas& c : cas_env) {
        SCOPED_TRACE(c.term != nullptr ? c.term : "(no TERM)");
        pose("TERM", c.term);
        pose("TMUX", c.tmux);
        pose("STY", c.sty);
        const Environnement env = environnement();
        EXPECT_EQ(env.multiplexeur, c.multiplexeur);
        const std::string_view q = requete_terminal(env);
        EXPECT_TRUE(q.ends_with("\x1b[c"));
        if (!c.multiplexeur) {
            EXPECT_EQ(q, REQUETE_TERMINAL);
            continue;
        }
        // tmux takes an APC as the pane's title, screen as its status line.
        EXPECT_TRUE(seulement_csi(q)) << q;
        // What tmux 3.3a answers to it.
        lu = {};
        Tri t;
        t.lus = "\x1b[?1;2c";
        trie(t, 0, recue);
        EXPECT_TRUE(t.fin_des_reponses);
        EXPECT_EQ(t.touches, "");
        EXPECT_EQ(choisit_codage(lu, env), Codage::demi_blocs);
        EXPECT_FALSE(vraies_couleurs(lu, env));
    }
    EXPECT_FALSE(seulement_csi(REQUETE_TERMINAL)) << "the check sees a string";
}

// 24-bit colour where the terminal draws it without saying so; never where it
// does not (plain xterm, the Linux console), nor from what a multiplexer's
// outside terminal left in the environment.
TEST(RequeteTerminal, LesVraiesCouleursNonDites) {
    struct Cas {
        const char* term;
        const char* vte;
        bool multiplexeur;
        bool oui;
        bool zutty = false;
    };
    const Cas cas[] = {
        {"st-256color", nullptr, false, true},
        {"st", nullptr, false, true},
        {"rxvt-unicode-256color", nullptr, false, true},
        {"alacritty", nullptr, false, true},
        {"xterm-256color", "7006", false, true},  // VTE 0.70
        {"xterm-256color", "3405", false, false}, // VTE before 0.36
        {"xterm-256color", "70x", false, false},
        {"xterm-256color", nullptr, false, false},
        {"xterm", nullptr, false, false},
        {"linux", nullptr, false, false},
        {"stterm-like", nullptr, false, false},
        {"tmux-256color", "7006", true, false},
        {"screen.st-256color", nullptr, true, false},
        {"xterm-256color", nullptr, false, true, true}, // zutty
        {"tmux-256color", nullptr, true, false, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.term) + " " + (c.vte ? c.vte : "-") + (c.zutty ? " zutty" : ""));
        const Environnement e{nullptr, c.multiplexeur, c.term, c.vte, false, c.zutty};
        EXPECT_EQ(vraies_couleurs(Capacites{}, e), c.oui);
    }
    // terminfo: xterm-direct has RGB, kitty's entry Tc; xterm's and the console's neither.
    EXPECT_TRUE(terminfo_24_bits("xterm-direct"));
    EXPECT_FALSE(terminfo_24_bits("xterm-256color"));
    EXPECT_FALSE(terminfo_24_bits("linux"));
    EXPECT_FALSE(terminfo_24_bits("pas-un-terminal"));
    EXPECT_TRUE(vraies_couleurs(Capacites{}, {nullptr, false, "xterm-direct", nullptr, true}));
}

// Sixel images at the cursor in either DECSDM mode, the user's given back;
// xterm's patches before 369 read the mode the other way round.
TEST(RequeteTerminal, LeModeSixelPoseEtRendu) {
    struct Cas {
        const char* reponse;
        const char* xterm;
        const char *debut, *fin;
    };
    const Cas cas[] = {
        {"\x1b[?80;1$y", "XTerm(379)", "\x1b[?80l", "\x1b[?80h"}, // sixel scrolling off
        {"\x1b[?80;2$y", "XTerm(379)", nullptr, nullptr},
        {"\x1b[?80;2$y", nullptr, nullptr, nullptr}, // mlterm
        {"\x1b[?80;1$y", nullptr, "\x1b[?80l", "\x1b[?80h"},
        {"\x1b[?80;1$y", "XTerm(368)", nullptr, nullptr},
        {"\x1b[?80;2$y", "XTerm(368)", "\x1b[?80h", "\x1b[?80l"},
        {"\x1b[?80;0$y", "XTerm(379)", nullptr, nullptr}, // rxvt-unicode: not known
        {"", "XTerm(379)", nullptr, nullptr},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.reponse + (c.reponse[0] ? 1 : 0)) + " " +
                     (c.xterm ? c.xterm : "-"));
        Capacites lu{};
        if (c.reponse[0] != '\0') analyse_reponse(lu, c.reponse);
        const char* debut = mode_sixel(lu, c.xterm, false);
        const char* fin = mode_sixel(lu, c.xterm, true);
        EXPECT_EQ(std::string(debut ? debut : "-"), std::string(c.debut ? c.debut : "-"));
        EXPECT_EQ(std::string(fin ? fin : "-"), std::string(c.fin ? c.fin : "-"));
    }
}

} // namespace
} // namespace toupie::plateforme
