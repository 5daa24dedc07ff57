// The whole program as a user runs it in a terminal without a display: menu,
// statistics, the picture in the terminal, a key, the sign-off; and the
// terminal as it was afterwards, however the program ended.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/app/outils.h"
#include "tests/support/coquille.h"
#include "tests/support/terminal.h"

using namespace toupie::test;

namespace {

[[maybe_unused]] const bool coquille = coquille_si_demandee();

constexpr const char* DEMI_BLOC = "\xE2\x96\x80"; // the terminal picture's cells

// Up to the statistics screen, answer 1.
void jusqu_aux_statistiques(Terminal& t) {
    ASSERT_TRUE(t.attend_texte("Choix ->"));
    t.envoie("1\n");
    ASSERT_TRUE(t.attend_texte("Appuyez sur <retour>"));
}

// A key at the statistics screen, then frames in the terminal.
void jusqu_a_l_animation(Terminal& t) {
    jusqu_aux_statistiques(t);
    t.envoie("x");
    ASSERT_TRUE(t.attend([&] {
        return t.ecran_alternatif() && !t.curseur_visible() &&
               t.sortie().find(DEMI_BLOC) != std::string::npos;
    }));
}

// The terminal as the user had it: settings, cursor, colours, main screen.
void terminal_comme_avant(const Terminal& t, const termios& neufs) {
    EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
    EXPECT_FALSE(t.ecran_alternatif());
    EXPECT_TRUE(t.curseur_visible());
    const Cellule c = t.cellule(t.curseur_rangee(), t.curseur_colonne());
    EXPECT_TRUE(c.avant.defaut && c.fond.defaut);
}

void signature_seule(const Terminal& t) {
    EXPECT_EQ(t.ecran(), SIGNATURE);
    EXPECT_EQ(t.curseur_rangee(), 2);
    EXPECT_EQ(t.curseur_colonne(), 26); // just after the last character: no line end
}

// The normal end: status 0, the sign-off alone, the terminal as it was.
void fin_normale(Terminal& t, const termios& neufs) {
    const auto st = t.fin();
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
    signature_seule(t);
    terminal_comme_avant(t, neufs);
}

} // namespace

TEST(Programme, AnimationJusquAUneTouche) {
    Dossier d;
    ecrit_modeles(d);
    const termios neufs = reglages_neufs();
    Terminal t(lance_toupie(d));
    jusqu_a_l_animation(t);
    t.envoie("q");
    fin_normale(t, neufs);
    EXPECT_EQ(t.en_attente(), 1); // the key that ended the loop is left for the shell
}

// A cursor key at the statistics screen: getch takes its first byte, the rest
// waits, and the loop ends before its first frame.
TEST(Programme, ToucheEnAttenteAvantLaPremiereImage) {
    Dossier d;
    ecrit_modeles(d);
    const termios neufs = reglages_neufs();
    Terminal t(lance_toupie(d));
    jusqu_aux_statistiques(t);
    t.envoie("\x1b[A");
    fin_normale(t, neufs);
    EXPECT_EQ(t.sortie().find(DEMI_BLOC), std::string::npos) << "a picture was shown";
    EXPECT_EQ(t.en_attente(), 2);
}

TEST(Programme, AnimationInterrompue) {
    struct Cas {
        const char* nom;
        int sig;
        const char* cle; // typed instead of sent by kill
    };
    const Cas cas[] = {
        {"Ctrl-C", SIGINT, "\x03"},
        {"Ctrl-\\", SIGQUIT, "\x1c"},
        {"SIGTERM", SIGTERM, nullptr},
        {"SIGHUP", SIGHUP, nullptr},
    };
    Dossier d;
    ecrit_modeles(d);
    const termios neufs = reglages_neufs();
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Terminal t(sous_coquille(lance_toupie(d))); // the shell turns core dumps off
        jusqu_a_l_animation(t);
        const int pid = pid_enfant(t.pid());
        ASSERT_GT(pid, 0);
        if (c.cle) {
            t.envoie(c.cle);
        } else {
            kill(pid, c.sig);
        }
        const auto st = t.fin();
        ASSERT_TRUE(st);
        EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == c.sig) << *st;
        terminal_comme_avant(t, neufs);
        EXPECT_NE(t.ecran().find("Appuyez sur <retour>"), std::string::npos); // the main screen
    }
}

// Ctrl-Z gives the terminal back while the program is stopped; fg brings the
// picture back whole and the program goes on to its normal end.
TEST(Programme, CtrlZPendantLAnimationPuisFg) {
    Dossier d;
    ecrit_modeles(d);
    const termios neufs = reglages_neufs();
    Terminal t(sous_coquille(lance_toupie(d)));
    jusqu_a_l_animation(t);
    const int pid = pid_enfant(t.pid());
    ASSERT_GT(pid, 0);

    t.envoie("\x1a");
    ASSERT_TRUE(t.attend([&] { return etat_processus(pid) == 'T'; }));
    t.lit_pendant(50ms);
    terminal_comme_avant(t, neufs);
    EXPECT_NE(t.ecran().find("Appuyez sur <retour>"), std::string::npos);

    const std::size_t avant = t.sortie().size();
    t.signal(SIGNAL_FG);
    ASSERT_TRUE(t.attend([&] {
        return t.ecran_alternatif() && !t.curseur_visible() &&
               t.sortie().find(DEMI_BLOC, avant) != std::string::npos;
    }));
    EXPECT_EQ(t.ecran().find("Appuyez"), std::string::npos); // the picture, whole again

    t.envoie("q");
    fin_normale(t, neufs);
}

// Ctrl-Z at the prompt (line mode) and at the statistics screen (a key
// awaited): a stopped job like any other, the terminal as the user had it;
// after fg the same wait goes on and the run ends normally.
TEST(Programme, CtrlZAuMenuEtALEcranDesStatistiques) {
    Dossier d;
    ecrit_modeles(d);
    const termios neufs = reglages_neufs();
    const auto attend_une_touche = [](const Terminal& t) {
        return (t.reglages().c_lflag & (ICANON | ECHO)) == 0;
    };
    for (const bool statistiques_affichees : {false, true}) {
        SCOPED_TRACE(statistiques_affichees ? "statistics" : "menu");
        Terminal t(sous_coquille(lance_toupie(d)));
        if (statistiques_affichees) {
            jusqu_aux_statistiques(t);
            ASSERT_TRUE(t.attend([&] { return attend_une_touche(t); }));
        } else {
            ASSERT_TRUE(t.attend_texte("Choix ->"));
        }
        const int pid = pid_enfant(t.pid());
        ASSERT_GT(pid, 0);
        t.envoie("\x1a");
        ASSERT_TRUE(t.attend([&] { return etat_processus(pid) == 'T'; }));
        EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));

        t.signal(SIGNAL_FG);
        ASSERT_TRUE(t.attend([&] { return etat_processus(pid) != 'T'; }));
        if (statistiques_affichees) {
            ASSERT_TRUE(t.attend([&] { return attend_une_touche(t); })); // the wait again
        } else {
            t.lit_pendant(50ms);
            EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs)); // still line mode
            t.envoie("1\n");
            ASSERT_TRUE(t.attend_texte("Appuyez sur <retour>"));
        }
        t.envoie("\x1b[A"); // the rest of the key ends the loop before any frame
        fin_normale(t, neufs);
    }
}

// Answers from a pipe: at the end of the input getch returns at once and the
// loop stops, so the run ends by itself; no escape sequence reaches a pipe.
TEST(Programme, EntreeEtSortieParDesTubes) {
    Dossier d;
    ecrit_modeles(d);
    const Resultat r = lance_avec_tubes(d.chemin(), "0\n3\n");
    EXPECT_TRUE(WIFEXITED(r.statut) && WEXITSTATUS(r.statut) == 0) << r.statut;
    EXPECT_EQ(r.sortie, MENU + MENU + statistiques(3) + SIGNATURE);
    EXPECT_EQ(r.erreurs, "");
}

// The same with the terminal as output: the picture opens and closes at once,
// and the screen ends with the sign-off alone.
TEST(Programme, EntreeParUnTubeSortieAuTerminal) {
    Dossier d;
    ecrit_modeles(d);
    const termios neufs = reglages_neufs();
    Lancement l;
    l.argv = {"/bin/sh", "-c", "printf '2\\n' | exec \"$0\"", TOUPIE_BIN};
    l.dossier = d.chemin();
    Terminal t(l);
    fin_normale(t, neufs);
}

// An output that cannot be written (a full disk) is a failure, told on the
// error stream, at the normal end as at the end of the input; a model file that
// cannot be opened keeps its own status.
TEST(Programme, SortieImpossibleAEcrire) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Dossier d, ailleurs;
    ecrit_modeles(d);
    std::remove((d.chemin() + "/teapot.asc").c_str());
    const std::string programme = toupie_deplace(ailleurs); // no models but the folder's
    const termios neufs = reglages_neufs();
    const std::string ecriture =
        std::string("toupie : erreur d'écriture : ") + std::strerror(ENOSPC);
    const std::string fin = "toupie : fin de l'entrée avant le choix d'un objet\n";
    struct Cas {
        const char* entree;
        int statut;
        std::string ecran; // the error stream, on the terminal
    };
    const Cas cas[] = {
        {"1\\n", 1, ecriture},
        {"", 1, fin + ecriture},
        {"0\\nabc\\n", 1, fin + ecriture},
        {"4\\n", 254, "Impossible d'ouvrir le fichier en lecture: No such file or directory"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.entree);
        Lancement l;
        l.argv = {"/bin/sh", "-c",
                  std::string("printf '") + c.entree + "' | exec \"$0\" > /dev/full", programme};
        l.dossier = d.chemin();
        Terminal t(l);
        const auto st = t.fin();
        ASSERT_TRUE(st);
        EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == c.statut) << *st;
        EXPECT_EQ(t.ecran(), c.ecran);
        EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
    }
}

// Answers and keys typed at the terminal, the output to a file: no escape
// sequence in the file, the keys still read one at a time, and the terminal
// as it was afterwards, the key that ended the loop still waiting.
TEST(Programme, EntreeAuTerminalSortieDansUnFichier) {
    Dossier d;
    ecrit_modeles(d);
    const termios neufs = reglages_neufs();
    const std::string fichier = d.chemin() + "/sortie.txt";
    Lancement l;
    l.argv = {"/bin/sh", "-c", "exec \"$0\" > sortie.txt", TOUPIE_BIN};
    l.dossier = d.chemin();
    Terminal t(l);
    ASSERT_TRUE(t.attend([&] { return lit_fichier(fichier) == MENU; }));
    t.envoie("1\n");
    ASSERT_TRUE(t.attend([&] { return lit_fichier(fichier) == MENU + statistiques(1); }));
    ASSERT_TRUE(t.attend([&] { return (t.reglages().c_lflag & (ICANON | ECHO)) == 0; }));
    t.envoie("x"); // no Enter: a key
    t.lit_pendant(200ms);
    EXPECT_FALSE(t.fin(0ms)) << "the animation must go on until a key";
    t.envoie("q");
    const auto st = t.fin();
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
    EXPECT_EQ(lit_fichier(fichier), MENU + statistiques(1) + SIGNATURE);
    EXPECT_EQ(t.ecran(), "1"); // only the echo of the answer
    EXPECT_EQ(t.en_attente(), 1);
    EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
}

// The terminal goes away (its window closed) at the menu, at the statistics
// screen and during the animation: the program ends at once, by SIGHUP, or by
// itself when SIGHUP is ignored; it never goes on without its terminal.
TEST(Programme, TerminalQuiDisparait) {
    Dossier d;
    ecrit_modeles(d);
    for (const bool ignore : {false, true}) {
        for (const int moment : {0, 1, 2}) {
            const char* const moments[] = {"menu", "statistics", "animation"};
            SCOPED_TRACE(std::string(ignore ? "SIGHUP ignored, " : "") + moments[moment]);
            Lancement l = lance_toupie(d);
            if (ignore) l.argv = {"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", TOUPIE_BIN};
            Terminal t(l);
            if (moment == 0) {
                ASSERT_TRUE(t.attend_texte("Choix ->"));
            } else if (moment == 1) {
                jusqu_aux_statistiques(t);
            } else {
                jusqu_a_l_animation(t);
            }
            t.raccroche();
            const auto st = t.fin(5s);
            ASSERT_TRUE(st) << "still running without its terminal";
            if (!ignore) {
                EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == SIGHUP) << *st;
            } else {
                // No answer can come any more, a key at the end of the input; and
                // nothing more can be shown (the sign-off included): a failure.
                EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 1) << *st;
            }
        }
    }
}

namespace {

// What a plain xterm answers to the query (24-bit colour read back), byte for
// byte, in three pieces as a slow link may bring them.
const std::string XTERM[] = {"\x1b[?1;3S\x1b[?2;3S\x1b[?2026;0$y", "\x1bP1$r0;48:2::1:2:",
                             "3m\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"};

Lancement sans_reponse(const Dossier& d) {
    Lancement l = lance_toupie(d);
    l.repond = false;
    l.env["COLORTERM"] = std::nullopt;
    return l;
}

// Up to the query of the terminal, sent at the first picture.
void jusqu_a_la_requete(Terminal& t) {
    jusqu_aux_statistiques(t);
    t.envoie("x");
    ASSERT_TRUE(t.attend([&] { return t.sortie().find("\x1b[c") != std::string::npos; }));
}

bool en_cours(Terminal& t, std::chrono::milliseconds duree) {
    t.lit_pendant(duree);
    return !t.fin(0ms);
}

} // namespace

TEST(Programme, LesReponsesDuTerminalNeSontPasDesTouches) {
    Dossier d;
    ecrit_modeles(d);
    const termios neufs = reglages_neufs();
    Terminal t(sans_reponse(d));
    jusqu_a_la_requete(t);
    for (const auto& morceau : XTERM) {
        t.envoie(morceau);
        ASSERT_TRUE(en_cours(t, 50ms)) << "a reply ended the animation";
    }
    const std::size_t avant = t.sortie().size();
    ASSERT_TRUE(en_cours(t, 300ms));
    EXPECT_GT(t.sortie().size(), avant) << "the animation goes on";
    // Said by the terminal, 24-bit colour without COLORTERM.
    EXPECT_NE(t.sortie().find(";2;", avant), std::string::npos);
    EXPECT_EQ(t.sortie().find("8;5;", avant), std::string::npos);
    t.envoie("q");
    const auto st = t.fin();
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
    signature_seule(t);
    EXPECT_EQ(t.en_attente(), 1); // the key, left for the shell
    terminal_comme_avant(t, neufs);
}

TEST(Programme, DesReponsesEnRetardNeSontPasDesTouches) {
    Dossier d;
    ecrit_modeles(d);
    Terminal t(sans_reponse(d));
    jusqu_a_la_requete(t);
    // No answer within the second: half blocks in 256 colours, the animation goes on.
    ASSERT_TRUE(en_cours(t, 1500ms));
    const std::size_t avant = t.sortie().size();
    EXPECT_NE(t.sortie().find(DEMI_BLOC), std::string::npos);
    for (const auto& morceau : XTERM)
        t.envoie(morceau);
    ASSERT_TRUE(en_cours(t, 300ms)) << "a late reply ended the animation";
    EXPECT_GT(t.sortie().size(), avant);
    EXPECT_EQ(t.sortie().find(";2;", avant), std::string::npos) << "the choice is made";
    t.envoie("q");
    const auto st = t.fin();
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
    EXPECT_EQ(t.en_attente(), 1);
}

// A terminal that answers nothing: its answers are looked for all along, so
// the key that ends the animation is read with them, as the manual says.
TEST(Programme, SansReponseLaToucheEstLue) {
    Dossier d;
    ecrit_modeles(d);
    const termios neufs = reglages_neufs();
    Terminal t(sans_reponse(d));
    jusqu_a_la_requete(t);
    ASSERT_TRUE(en_cours(t, 1500ms)); // past the second of the query
    t.envoie("q");
    fin_normale(t, neufs);
    EXPECT_EQ(t.en_attente(), 0);
}

TEST(Programme, UneToucheParmiLesReponsesFinitLAnimation) {
    Dossier d;
    ecrit_modeles(d);
    const termios neufs = reglages_neufs();
    Terminal t(sans_reponse(d));
    jusqu_a_la_requete(t);
    t.envoie(XTERM[0]);
    t.envoie("q");
    t.envoie(XTERM[1]);
    t.envoie(XTERM[2]);
    const auto st = t.fin();
    ASSERT_TRUE(st) << "the key was not seen";
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
    signature_seule(t);
    EXPECT_EQ(t.en_attente(), 0) << "no reply is left for the shell";
    terminal_comme_avant(t, neufs);
}

// A terminal that says it draws pixels, with sizes that no terminal has (in
// its replies or in the kernel's size fields): none is taken, the picture goes
// on in half blocks, and a key ends the program at once, without a fault.
TEST(Programme, DesTaillesAberrantesNeSontPasPrises) {
    struct Cas {
        const char* nom;
        std::string reponses;
        int lignes, colonnes, x_pixels, y_pixels; // the kernel's size, 0: as started
    };
    const Cas cas[] = {
        {"sixel, cells of 10^9", "\x1b[?1;0;256S\x1b[6;1000000000;1000000000t\x1b[?62;4c", 0, 0, 0,
         0},
        {"sixel, cells of INT_MAX", "\x1b[?1;0;256S\x1b[6;2147483647;2147483647t\x1b[?62;4c", 0, 0,
         0, 0},
        {"kitty, cells of INT_MAX", "\x1b_Gi=31;OK\x1b\\\x1b[6;2147483647;2147483647t\x1b[?62;c", 0,
         0, 0, 0},
        {"kitty, text area and cell past any number",
         "\x1b_Gi=31;OK\x1b\\\x1b[4;99999999999;99999999999t\x1b[6;99999999999;9t\x1b[?62;c", 0, 0,
         0, 0},
        {"sixel, the kernel's pixels at their largest", "\x1b[?1;0;256S\x1b[?62;4c", 24, 40, 65535,
         40000},
        {"kitty, the kernel's pixels at their largest", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", 25, 80,
         65535, 65535},
    };
    Dossier d;
    ecrit_modeles(d);
    const termios neufs = reglages_neufs();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Terminal t(sans_reponse(d));
        if (c.lignes > 0) t.redimensionne(c.lignes, c.colonnes, c.x_pixels, c.y_pixels);
        jusqu_a_la_requete(t);
        t.envoie(c.reponses);
        const std::size_t avant = t.sortie().size();
        ASSERT_TRUE(en_cours(t, 500ms));
        EXPECT_NE(t.sortie().find(DEMI_BLOC, avant), std::string::npos) << "no half blocks";
        EXPECT_EQ(t.sortie().find("\x1bP0;1;0q", avant), std::string::npos) << "a sixel picture";
        EXPECT_EQ(t.sortie().find("\x1b_Ga=T", avant), std::string::npos) << "a kitty picture";
        t.envoie("q");
        const auto st = t.fin(5s);
        ASSERT_TRUE(st) << "still running after the key";
        EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
        signature_seule(t);
        terminal_comme_avant(t, neufs);
    }
}

namespace {

// The child's output held until its writes wait: the buffer towards us is full.
bool jusqu_au_blocage(Terminal& t) {
    t.retiens(true);
    return t.attend([&] { return t.sortie_pleine(); }, 20s);
}

// The terminal full between two frames: the program `pid` stopped once its
// frame is read, the terminal's buffer then filled by another writer of the
// same terminal, the program let go again.
bool plein_entre_deux_images(Terminal& t, pid_t pid) {
    kill(pid, SIGSTOP);
    t.lit_pendant(200ms);
    t.retiens(true);
    const int fd = open(("/proc/" + std::to_string(pid) + "/fd/1").c_str(),
                        O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    static const std::string rien(4096, '\0'); // NULs: nothing on the screen
    // Until full once the kernel has moved what it holds towards the reader.
    for (int tour = 0; fd >= 0 && tour < 100 && !t.sortie_pleine(); ++tour) {
        while (write(fd, rien.data(), rien.size()) > 0) {
        }
        std::this_thread::sleep_for(20ms);
    }
    if (fd >= 0) close(fd);
    kill(pid, SIGCONT);
    return fd >= 0 && t.sortie_pleine();
}

} // namespace

// A terminal that takes no more output (it stops reading, or Ctrl-S), then a
// key or a signal: the program ends within the bound all the same, and once
// the terminal reads again it is back in text mode, on its main screen, with
// the cursor shown, whatever picture was cut; a kitty image is deleted.
TEST(Programme, UnTerminalBloqueALaFin) {
    enum class Mode { demi_blocs, sixel, kitty };
    enum class Tenue { aucune, lecteur_arrete, ctrl_s, entre_deux }; // how the output is held
    struct Cas {
        const char* nom;
        Mode mode;
        Tenue tenue;
        int sig; // 0: the key q
    };
    const Cas cas[] = {
        {"half blocks, a key", Mode::demi_blocs, Tenue::lecteur_arrete, 0},
        {"half blocks, SIGTERM", Mode::demi_blocs, Tenue::lecteur_arrete, SIGTERM},
        {"half blocks, Ctrl-S then a key", Mode::demi_blocs, Tenue::ctrl_s, 0},
        {"sixel, a key", Mode::sixel, Tenue::lecteur_arrete, 0},
        {"sixel, SIGHUP", Mode::sixel, Tenue::lecteur_arrete, SIGHUP},
        {"kitty, a key", Mode::kitty, Tenue::lecteur_arrete, 0},
        {"kitty, SIGTERM", Mode::kitty, Tenue::lecteur_arrete, SIGTERM},
        {"kitty, Ctrl-S then SIGINT", Mode::kitty, Tenue::ctrl_s, SIGINT},
        {"kitty, full between two frames, a key", Mode::kitty, Tenue::entre_deux, 0},
        {"sixel, full between two frames, a key", Mode::sixel, Tenue::entre_deux, 0},
        {"half blocks, full between two frames, a key", Mode::demi_blocs, Tenue::entre_deux, 0},
        {"kitty, not held, SIGQUIT", Mode::kitty, Tenue::aucune, SIGQUIT},
        {"kitty, not held, SIGALRM", Mode::kitty, Tenue::aucune, SIGALRM},
    };
    const std::string efface = "\x1b_Ga=d,d=I,q=2,i=7100\x1b\\";
    Dossier d;
    ecrit_modeles(d);
    const termios neufs = reglages_neufs();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The shell turns core dumps off; not where the program is stopped from
        // outside, which its job control would put in the background.
        Lancement l = sans_reponse(d);
        if (c.tenue != Tenue::entre_deux) l = sous_coquille(l);
        Terminal t(l);
        t.redimensionne(25, 80, 800, 500); // cells of 10x20 pixels
        jusqu_a_la_requete(t);
        if (c.mode == Mode::sixel) t.envoie("\x1b[?1;0;256S\x1b[?62;4c");
        if (c.mode == Mode::kitty) t.envoie("\x1b_Gi=31;OK\x1b\\\x1b[?62;c");
        if (c.mode == Mode::demi_blocs) t.envoie(XTERM[0] + XTERM[1] + XTERM[2]);
        const char* image = c.mode == Mode::sixel   ? "\x1bP0;1;0q"
                            : c.mode == Mode::kitty ? "\x1b_Ga=T"
                                                    : DEMI_BLOC;
        ASSERT_TRUE(t.attend([&] { return t.sortie().find(image) != std::string::npos; }));
        const int pid = c.tenue == Tenue::entre_deux ? t.pid() : pid_enfant(t.pid());
        ASSERT_GT(pid, 0);
        if (c.tenue == Tenue::ctrl_s) {
            t.envoie("\x13");
            t.lit_pendant(100ms);
            t.retiens(true);
        } else if (c.tenue == Tenue::lecteur_arrete) {
            ASSERT_TRUE(jusqu_au_blocage(t));
        } else if (c.tenue == Tenue::entre_deux) {
            ASSERT_TRUE(plein_entre_deux_images(t, pid));
        }
        const std::size_t avant = t.sortie().size();
        if (c.sig != 0)
            kill(pid, c.sig);
        else
            t.envoie("q");
        const auto st = t.fin(3s); // nothing read meanwhile
        ASSERT_TRUE(st) << "still running on a terminal that takes nothing";
        if (c.sig != 0) {
            EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == c.sig) << *st;
        } else {
            EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
        }
        t.retiens(false);
        if (c.tenue == Tenue::ctrl_s) t.envoie("\x11"); // Ctrl-Q, if the output is still held
        t.lit_pendant(300ms);
        terminal_comme_avant(t, neufs);
        if (c.sig == 0) {
            EXPECT_NE(t.ecran().find(SIGNATURE), std::string::npos) << t.ecran();
        }
        if (c.mode == Mode::kitty) {
            EXPECT_NE(t.sortie().find(efface, avant), std::string::npos) << "no image deleted";
        }
    }
}
