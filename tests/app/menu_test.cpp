// The menu and the statistics screen, driven as a user does: the real program
// in a pseudo-terminal, answers typed at the prompt, the screen read back.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/asc.h"
#include "model/objet.h"
#include "tests/app/outils.h"
#include "tests/support/coquille.h"
#include "tests/support/terminal.h"

using namespace toupie::test;

namespace {

bool termine_par(const std::optional<int>& st, int code) {
    return st && WIFEXITED(*st) && WEXITSTATUS(*st) == code;
}

struct Etape {
    std::string ligne; // typed, then Enter
    int menus;         // menus shown in all once the program has taken the line
};

struct Cas {
    std::vector<Etape> etapes;
    int choix; // the file read after the last line, 0 for none
};

// Types the lines one by one and checks what follows each: the menu again (a
// fresh, cleared screen each time), nothing new, or the statistics of the
// chosen file, with the program then waiting for a key whatever stayed in
// standard input.
void joue(const Cas& c) {
    Dossier d;
    ecrit_modeles(d);
    Terminal t(lance_toupie(d));
    ASSERT_TRUE(t.attend_texte("Choix ->"));
    EXPECT_EQ(t.ecran(), MENU);
    EXPECT_EQ(t.curseur_rangee(), 9);
    EXPECT_EQ(t.curseur_colonne(), 8);
    std::string depuis_le_menu; // what the screen shows after the last prompt
    int menus = 1;
    for (std::size_t i = 0; i < c.etapes.size(); ++i) {
        const Etape& e = c.etapes[i];
        t.envoie(e.ligne + "\n");
        depuis_le_menu += e.ligne + "\n";
        if (i + 1 == c.etapes.size() && c.choix != 0) break;
        if (e.menus > menus) {
            ASSERT_TRUE(t.attend([&] { return compte(t.sortie(), "Choix ->") >= e.menus; }));
            depuis_le_menu.clear();
        }
        t.lit_pendant(150ms); // and nothing more
        menus = e.menus;
        ASSERT_EQ(compte(t.sortie(), "Choix ->"), menus);
        std::string vu = MENU + depuis_le_menu;
        while (!vu.empty() && vu.back() == '\n')
            vu.pop_back();
        EXPECT_EQ(t.ecran(), vu);
    }
    if (c.choix == 0) {
        EXPECT_EQ(t.sortie().find("Nom de l'objet"), std::string::npos);
        return;
    }
    ASSERT_TRUE(t.attend_texte("Appuyez sur <retour>"));
    EXPECT_EQ(compte(t.sortie(), "Choix ->"), menus);
    std::string vu = MENU + depuis_le_menu + statistiques(c.choix);
    while (!vu.empty() && vu.back() == '\n')
        vu.pop_back();
    EXPECT_EQ(t.ecran(), vu);
    t.lit_pendant(200ms);
    EXPECT_FALSE(t.fin(0ms)) << "the statistics screen must wait for a key";
    EXPECT_FALSE(t.ecran_alternatif());
    EXPECT_EQ(t.en_attente(), 0); // the rest of the line went to stdin, not to getch
}

// `debut`, `n` times `c`, then `fin` (built piece by piece: GCC 12 at -O3
// sees a false overlap in a literal + a long string).
std::string longue(std::string_view debut, std::size_t n, char c, std::string_view fin) {
    std::string s(debut);
    s.append(n, c);
    s.append(fin);
    return s;
}

} // namespace

TEST(Menu, LectureDeLaReponse) {
    const std::vector<Cas> cas = {
        {{{"4", 1}}, 4},
        {{{"  4", 1}}, 4},
        {{{"+5", 1}}, 5},
        {{{"06", 1}}, 6},  // octal
        {{{"0x2", 1}}, 2}, // hexadecimal
        {{{"0X2", 1}}, 2},
        {{{"3.9", 1}}, 3}, // the point, the 9 and the line end stay unread
        {{{"5x", 1}}, 5},
        {{{"08", 2}}, 0}, // octal stops before the 8: 0
        {{{"7", 2}}, 0},
        {{{"0", 2}}, 0},
        {{{"-1", 2}}, 0},
        {{{"abc", 2}}, 0},
        {{{"", 1}, {"", 1}, {"2", 1}}, 2}, // empty lines: no new menu, the read goes on
        {{{"9 2", 2}, {"1", 2}}, 1},       // 9 rejected; the 2 goes with the line end
        {{{"abc", 2}, {"-", 3}, {"0x", 4}, {"6", 4}}, 6},
        // A sign then a blank stores nothing, and the 5 left after it goes
        // with the line; "0x" before a non-hex character and "-0" are 0.
        {{{"- 5", 2}, {"+", 3}, {"0xg", 4}, {"-0", 5}, {"4", 5}}, 4},
    };
    for (const auto& c : cas) {
        std::string nom;
        for (const auto& e : c.etapes)
            nom += "[" + e.ligne + "]";
        SCOPED_TRACE(nom);
        joue(c);
    }
}

TEST(Menu, SaisiesAberrantesAuTerminal) {
    const std::vector<Cas> cas = {
        {{{std::string("\0\0\x01", 3), 2}, {"1", 2}}, 1},
        {{{"\xff\xfe\xc3\x28", 2}}, 0},     // invalid UTF-8
        {{{std::string(3000, '7'), 2}}, 0}, // far beyond 16 bits
        {{{"65540", 2}}, 0},                // would be 4 if it wrapped
        {{{"-65532", 2}}, 0},
        {{{std::string(1000, 'z'), 2}, {"3", 2}}, 3}, // within one read of stdin
        // Longer than one read of stdin: the tail is the line's rest all the same.
        {{{longue("z", 3000, ' ', "3"), 2}, {"1", 2}}, 1},
        {{{longue("9", 2000, '0', " 5"), 2}, {"2", 2}}, 2},
    };
    for (std::size_t i = 0; i < cas.size(); ++i) {
        SCOPED_TRACE(i);
        joue(cas[i]);
    }
}

// The file nowhere: not in the current folder, and no models come with the
// program (copied alone, away from any install or build).
TEST(Menu, FichierDeModeleAbsent) {
    Dossier d, ailleurs;
    ecrit_modeles(d);
    std::remove((d.chemin() + "/teapot.asc").c_str());
    const std::string programme = toupie_deplace(ailleurs);
    const termios neufs = reglages_neufs();
    Terminal t(lance_toupie(d, programme));
    ASSERT_TRUE(t.attend_texte("Choix ->"));
    t.envoie("4\n");
    const auto st = t.fin();
    EXPECT_TRUE(termine_par(st, 254)) << (st ? *st : -1);
    EXPECT_EQ(t.ecran(),
              MENU + "4\nImpossible d'ouvrir le fichier en lecture: No such file or directory");
    EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));

    // The report goes to the error stream, and nothing more to the output.
    const Resultat r = lance_avec_tubes(d.chemin(), "4\n", programme);
    EXPECT_TRUE(WIFEXITED(r.statut) && WEXITSTATUS(r.statut) == 254) << r.statut;
    EXPECT_EQ(r.sortie, MENU);
    EXPECT_EQ(r.erreurs, "Impossible d'ouvrir le fichier en lecture: No such file or directory\n");
}

// A model that is not a regular file is refused at once, never waited on nor
// read from what is typed: a FIFO with no writer, a folder, a link to the terminal.
TEST(Menu, ModeleQuiNEstPasUnFichier) {
    Dossier d;
    ecrit_modeles(d);
    const std::string dir = d.chemin() + "/";
    std::remove((dir + "cube.asc").c_str());
    ASSERT_EQ(mkfifo((dir + "cube.asc").c_str(), 0644), 0);
    std::remove((dir + "torus.asc").c_str());
    ASSERT_EQ(mkdir((dir + "torus.asc").c_str(), 0755), 0);
    std::remove((dir + "teapot.asc").c_str());
    ASSERT_EQ(symlink("/dev/tty", (dir + "teapot.asc").c_str()), 0);
    const std::string fin = ", et non un fichier ordinaire : un modèle se lit d'un fichier";
    struct Cas {
        const char* reponse;
        std::string erreur;
    };
    const Cas table[] = {
        {"1\n", "cube.asc : c'est un tube" + fin},
        {"2\n", "torus.asc : c'est un dossier" + fin},
    };
    for (const Cas& c : table) {
        SCOPED_TRACE(c.reponse);
        const Resultat r = lance_avec_tubes(d.chemin(), c.reponse);
        EXPECT_TRUE(WIFEXITED(r.statut) && WEXITSTATUS(r.statut) == 254) << r.statut;
        EXPECT_EQ(r.erreurs, c.erreur + "\n");
    }
    // In a terminal, /dev/tty is that terminal: refused too, nothing typed read as the model.
    Terminal t(lance_toupie(d));
    ASSERT_TRUE(t.attend_texte("Choix ->"));
    t.envoie("4\n");
    ASSERT_TRUE(t.attend_texte("teapot.asc : c'est un périphérique caractère")) << t.ecran();
    const auto st = t.fin();
    EXPECT_TRUE(termine_par(st, 254)) << (st ? *st : -1);
    std::string ecran = t.ecran(); // the line wrapped at the terminal's 80 columns
    std::erase(ecran, '\n');
    std::string menu = MENU;
    std::erase(menu, '\n');
    EXPECT_EQ(ecran, menu + "4teapot.asc : c'est un périphérique caractère" + fin) << t.ecran();
}

// The chosen file where it is: in the current folder first; else among the
// models that come with the program: beside an install, found from the
// program itself wherever its tree was moved, or, for this build's program,
// in the source tree. The statistics tell which file was read.
TEST(Menu, LeModeleChoisiLuLaOuIlEst) {
    ASSERT_EQ(toupie::lireASC(TOUPIE_MODELS_DIR "/teapot.asc", nullptr, 0), toupie::Lecture::ok);
    const int sommets = toupie::unObjet.nbsommet, polygones = toupie::unObjet.nbpolygone;
    ASSERT_NE(sommets, sommets_de(4)); // told apart from the small models
    struct Cas {
        const char* quoi;
        bool deplace;   // the program copied into a tree of its own
        bool installes; // that tree with the small models in share/toupie/models
        bool ici;       // the current folder holding the source tree's teapot.asc
        bool petits;    // the small models read
    };
    const Cas cas[] = {
        {"the build's program, nothing here: the source tree's", false, false, false, false},
        {"a moved install, nothing here: the installed models", true, true, false, true},
        {"a moved install, the file here: this one", true, true, true, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        Dossier ici, arbre;
        std::string programme = TOUPIE_BIN;
        if (c.deplace) programme = toupie_deplace(arbre);
        if (c.installes) {
            Dossier modeles;
            ecrit_modeles(modeles);
            for (const char* nom : NOMS)
                arbre.copie(modeles.chemin() + "/" + nom,
                            std::string("share/toupie/models/") + nom);
        }
        if (c.ici) ici.copie(TOUPIE_MODELS_DIR "/teapot.asc", "teapot.asc");
        const Resultat r = lance_avec_tubes(ici.chemin(), "4\n", programme);
        EXPECT_TRUE(WIFEXITED(r.statut) && WEXITSTATUS(r.statut) == 0) << r.statut << r.erreurs;
        const std::string attendu =
            c.petits ? statistiques(4)
                     : "\nNom de l'objet     :  teapot.asc\nNombre de sommet   :  " +
                           std::to_string(sommets) +
                           "\nNombre de polygone :  " + std::to_string(polygones) +
                           "\n\n\nAppuyez sur <retour>\n";
        EXPECT_EQ(r.sortie.substr(0, MENU.size() + attendu.size()), MENU + attendu);
        EXPECT_EQ(r.erreurs, "");
    }
}

TEST(Menu, EntreeFinieAvantUneReponse) {
    Dossier d;
    ecrit_modeles(d);
    const std::string message = "toupie : fin de l'entrée avant le choix d'un objet";
    const termios neufs = reglages_neufs();
    {
        SCOPED_TRACE("Ctrl-D at the terminal, after a rejected answer");
        Terminal t(lance_toupie(d));
        ASSERT_TRUE(t.attend_texte("Choix ->"));
        t.envoie("9\n");
        ASSERT_TRUE(t.attend([&] { return compte(t.sortie(), "Choix ->") == 2; }));
        t.envoie("\x04");
        const auto st = t.fin();
        EXPECT_TRUE(termine_par(st, 1)) << (st ? *st : -1);
        EXPECT_EQ(t.ecran(), MENU + "\n" + message);
        EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
    }
    {
        SCOPED_TRACE("no standard input at all");
        Lancement l;
        l.argv = {"/bin/sh", "-c", "exec \"$0\" <&-", TOUPIE_BIN};
        l.dossier = d.chemin();
        Terminal t(l);
        const auto st = t.fin();
        EXPECT_TRUE(termine_par(st, 1)) << (st ? *st : -1);
        EXPECT_EQ(t.ecran(), MENU + "\n" + message);
        EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
    }
    struct Tube {
        const char* nom;
        std::string entree;
        int menus;
    };
    const Tube tubes[] = {
        {"nothing", "", 1},
        {"only rejected answers", "abc\n9\n  \n\n", 3},
        {"no line end", "7", 2},
        {"a sign and the end", "-", 1},
        {"an endless line", std::string(1 << 20, 'x'), 2},
    };
    for (const auto& tb : tubes) {
        SCOPED_TRACE(tb.nom);
        const Resultat r = lance_avec_tubes(d.chemin(), tb.entree);
        EXPECT_TRUE(WIFEXITED(r.statut) && WEXITSTATUS(r.statut) == 1) << r.statut;
        std::string menus;
        for (int i = 0; i < tb.menus; ++i)
            menus += MENU;
        EXPECT_EQ(r.sortie, menus); // no escape sequence: the output is no terminal
        EXPECT_EQ(r.erreurs, message + "\n");
    }
}

// Piped answers, one a line, with garbage first: each bad line is one more
// menu, then the good answer is read.
TEST(Menu, SaisiesAberrantesParUnTube) {
    Dossier d;
    ecrit_modeles(d);
    const std::vector<std::string> mauvaises = {
        std::string(200000, 'a'),
        std::string("\0\0\0", 3),
        "\xff\xfe\xc3\x28\x80",
        "65540",
        "-65532",
        "0x10004",
        "0200004",
        "4294967300",
        std::string(100000, '9'),
        longue("4", 100000, '0', ""),
        "\r\r5",
    };
    std::string entree;
    for (const auto& m : mauvaises)
        entree += m + "\n";
    // "\r\r5" is white space then 5: accepted, so it comes last.
    const Resultat r = lance_avec_tubes(d.chemin(), entree);
    EXPECT_TRUE(WIFEXITED(r.statut) && WEXITSTATUS(r.statut) == 0) << r.statut;
    std::string attendu;
    for (std::size_t i = 0; i < mauvaises.size(); ++i)
        attendu += MENU;
    attendu += statistiques(5);
    EXPECT_EQ(r.sortie.substr(0, attendu.size()), attendu);
    EXPECT_EQ(r.erreurs, "");
}

TEST(Menu, CtrlCAuMenuEtALEcranDesStatistiques) {
    Dossier d;
    ecrit_modeles(d);
    const termios neufs = reglages_neufs();
    for (const bool statistiques_affichees : {false, true}) {
        SCOPED_TRACE(statistiques_affichees ? "statistics" : "menu");
        Terminal t(lance_toupie(d));
        ASSERT_TRUE(t.attend_texte("Choix ->"));
        if (statistiques_affichees) {
            t.envoie("1\n");
            ASSERT_TRUE(t.attend_texte("Appuyez sur <retour>"));
        } else {
            t.envoie("12"); // half an answer, not yet delivered
        }
        t.lit_pendant(50ms);
        t.envoie("\x03");
        const auto st = t.fin();
        ASSERT_TRUE(st);
        EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == SIGINT) << *st;
        EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
        EXPECT_TRUE(t.curseur_visible());
    }
}
