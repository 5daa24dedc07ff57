// The console as a program sees it: the test program runs itself in a
// pseudo-terminal (or with pipes) as the child, in one of the scenarios below.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/terminal/console_terminal.h"
#include "platform/vga.h"
#include "tests/support/coquille.h"
#include "tests/support/terminal.h"

using namespace toupie;
using namespace toupie::test;

namespace {

constexpr const char* SCENARIO = "TOUPIE_TEST_CONSOLE";

// The child waits here for the test's go-ahead (SIGUSR2), so that the test can
// look at the terminal in a known state.
void feu() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGUSR2);
    int sig = 0;
    sigwait(&s, &sig);
}

void dit(const char* texte) {
    std::fputs(texte, stdout);
    std::fflush(stdout);
}

[[noreturn]] void clavier() {
    dit("pret\n");
    while (!kbhit())
        usleep(1000);
    std::printf("vu %d\n", kbhit()); // seen, not taken
    std::printf("getch %d\n", getch());
    std::fflush(stdout);
    feu();
    dit("attend\n");
    std::printf("getch %d\n", getch());
    std::fflush(stdout);
    feu();
    std::printf("kbhit %d\n", kbhit());
    std::fflush(stdout);
    feu();
    plateforme::console_mode_texte();
    dit("texte\n");
    feu();
    std::exit(0);
}

enum class Fin { signal, sortie, faute };

[[noreturn]] void signaux(Fin fin) {
    const rlimit zero{0, 0};
    setrlimit(RLIMIT_CORE, &zero);
    plateforme::console_ecran_graphique(true);
    kbhit();
    dit("pret\n");
    if (fin == Fin::sortie) {
        feu();
        std::exit(3);
    }
    if (fin == Fin::faute) {
        feu();
        // A real fault: a read of a page that may not be read.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) std::_Exit(121);
        std::printf("%d\n", *static_cast<volatile int*>(page));
    }
    for (;;)
        pause();
}

// Graphics screen, then at the go-ahead the text mode, with the terminal's
// output held (Ctrl-S): the file of TOUPIE_TEST_MARQUE tells when it returned.
[[noreturn]] void bloque() {
    plateforme::console_ecran_graphique(true);
    kbhit();
    dit("pret\n");
    feu();
    plateforme::console_mode_texte();
    if (const char* m = std::getenv("TOUPIE_TEST_MARQUE")) std::fclose(std::fopen(m, "w"));
    for (;;)
        pause();
}

[[noreturn]] void arret() {
    plateforme::console_ecran_graphique(true);
    std::printf("pret %d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    int reprises = 0;
    while (!kbhit()) {
        if (plateforme::console_reprise()) {
            std::printf("reprise %d\n", ++reprises);
            std::fflush(stdout);
        }
        usleep(1000);
    }
    plateforme::console_mode_texte();
    std::printf("fin %d\n", reprises);
    std::exit(0);
}

bool enfant() {
    coquille_si_demandee();
    const char* s = std::getenv(SCENARIO);
    if (!s) return false;
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
    const std::string nom = s;
    if (nom == "clavier") clavier();
    if (nom == "signal") signaux(Fin::signal);
    if (nom == "sortie") signaux(Fin::sortie);
    if (nom == "faute") signaux(Fin::faute);
    if (nom == "arret") arret();
    if (nom == "bloque") bloque();
    std::_Exit(120);
}

[[maybe_unused]] const bool est_enfant = enfant();

Lancement scenario(const char* nom) {
    Lancement l;
    l.argv = {"/proc/self/exe"};
    l.env[SCENARIO] = nom;
    return l;
}

bool brut(const termios& t) {
    return (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_lflag & ISIG) != 0 && t.c_cc[VMIN] == 1 &&
           t.c_cc[VTIME] == 0;
}

} // namespace

TEST(Console, ClavierLuSansEchoNiRetourEtReglagesRendus) {
    const termios neufs = reglages_neufs();
    Terminal t(scenario("clavier"));
    ASSERT_TRUE(t.attend_texte("pret"));
    // kbhit puts the terminal in non-canonical mode: a key without Enter counts.
    ASSERT_TRUE(t.attend([&] { return brut(t.reglages()); }));
    t.envoie("a");
    ASSERT_TRUE(t.attend_texte("getch 97"));
    EXPECT_EQ(t.ecran(), "pret\nvu 1\ngetch 97"); // no echo of the a
    EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
    EXPECT_EQ(t.en_attente(), 0);

    t.signal(SIGUSR2);
    ASSERT_TRUE(t.attend_texte("attend"));
    ASSERT_TRUE(t.attend([&] { return brut(t.reglages()); })); // getch waits without echo
    t.envoie("\x1b[A");                                        // a cursor key: three bytes
    ASSERT_TRUE(t.attend_texte("getch 27"));
    EXPECT_EQ(t.ecran(), "pret\nvu 1\ngetch 97\nattend\ngetch 27");
    EXPECT_EQ(t.en_attente(), 2); // the rest of the key still waits
    EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));

    t.signal(SIGUSR2);
    ASSERT_TRUE(t.attend_texte("kbhit 1"));
    EXPECT_TRUE(brut(t.reglages())); // left so while polling
    EXPECT_EQ(t.en_attente(), 2);

    t.signal(SIGUSR2);
    ASSERT_TRUE(t.attend_texte("texte"));
    EXPECT_EQ(t.ecran(), "texte"); // cleared, from the top left
    EXPECT_EQ(t.cellule(0, 0).avant, (Couleur{t.cellule(0, 0).avant.r, t.cellule(0, 0).avant.g,
                                              t.cellule(0, 0).avant.b, true}));
    EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));

    t.signal(SIGUSR2);
    const auto st = t.fin();
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0);
    EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
    EXPECT_EQ(t.en_attente(), 2); // for whoever reads the terminal next
}

// Whatever ends the program, the terminal is as it was: settings, cursor,
// main screen; and the status is the conventional one.
TEST(Console, TerminalRenduAChaqueFin) {
    struct Cas {
        const char* nom;
        int sig;         // the signal that ends the program, 0 for exit(3)
        const char* cle; // typed at the terminal instead of sent by kill
        const char* scenario = "signal";
    };
    const Cas cas[] = {
        {"Ctrl-C", SIGINT, "\x03"},
        {"Ctrl-\\", SIGQUIT, "\x1c"},
        {"SIGTERM", SIGTERM, nullptr},
        {"SIGHUP", SIGHUP, nullptr},
        {"SIGSEGV", SIGSEGV, nullptr},
        {"SIGBUS", SIGBUS, nullptr},
        {"SIGFPE", SIGFPE, nullptr},
        {"SIGILL", SIGILL, nullptr},
        {"SIGABRT", SIGABRT, nullptr},
        {"SIGUSR1", SIGUSR1, nullptr},
        {"SIGALRM", SIGALRM, nullptr},
        {"SIGPIPE", SIGPIPE, nullptr},
        {"SIGVTALRM", SIGVTALRM, nullptr},
        {"SIGPROF", SIGPROF, nullptr},
        {"SIGXCPU", SIGXCPU, nullptr},
        {"SIGXFSZ", SIGXFSZ, nullptr},
        {"SIGSYS", SIGSYS, nullptr},
        {"SIGTRAP", SIGTRAP, nullptr},
        {"SIGSTKFLT", SIGSTKFLT, nullptr},
        {"SIGPWR", SIGPWR, nullptr},
        {"SIGIO", SIGIO, nullptr},
        {"SIGRTMIN", SIGRTMIN, nullptr},
        {"SIGRTMIN+7", SIGRTMIN + 7, nullptr},
        {"SIGRTMAX", SIGRTMAX, nullptr},
        {"exit", 0, nullptr, "sortie"},
        {"a real fault", SIGSEGV, nullptr, "faute"},
    };
    const termios neufs = reglages_neufs();
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Terminal t(scenario(c.scenario));
        ASSERT_TRUE(t.attend_texte("pret"));
        ASSERT_TRUE(t.ecran_alternatif());
        ASSERT_FALSE(t.curseur_visible());
        ASSERT_TRUE(brut(t.reglages()));
        if (c.cle)
            t.envoie(c.cle);
        else if (c.sig && std::string(c.scenario) == "signal")
            t.signal(c.sig);
        else
            t.signal(SIGUSR2);
        const auto st = t.fin();
        ASSERT_TRUE(st);
        if (std::string(c.scenario) == "faute") {
            // Killed by the fault, or, in a sanitizer build, ended by its report.
            EXPECT_TRUE((WIFSIGNALED(*st) && WTERMSIG(*st) == SIGSEGV) ||
                        (WIFEXITED(*st) && WEXITSTATUS(*st) != 0))
                << *st;
        } else if (c.sig) {
            EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == c.sig) << *st;
        } else {
            EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 3) << *st;
        }
        EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
        EXPECT_FALSE(t.ecran_alternatif());
        EXPECT_TRUE(t.curseur_visible());
        EXPECT_EQ(t.cellule(0, 0).fond.defaut, true);
    }
}

// A signal ignored by whoever started the program stays ignored.
TEST(Console, UnSignalIgnoreAuDepartLeReste) {
    struct sigaction ignore = {}, avant = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR1, &ignore, &avant); // inherited by the child
    Terminal t(scenario("signal"));
    sigaction(SIGUSR1, &avant, nullptr);
    ASSERT_TRUE(t.attend_texte("pret"));
    t.signal(SIGUSR1);
    EXPECT_FALSE(t.fin(300ms));
    t.signal(SIGTERM);
    const auto st = t.fin();
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == SIGTERM) << *st;
}

// A terminal that takes no output (Ctrl-S, a stalled link) neither keeps the
// program from ending on a signal nor holds up the return to text mode: the
// settings come back all the same.
TEST(Console, UnTerminalQuiNePrendPlusRienNeRetientPas) {
    const termios neufs = reglages_neufs();
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        Terminal t(scenario("signal"));
        ASSERT_TRUE(t.attend_texte("pret"));
        ASSERT_TRUE(t.ecran_alternatif());
        t.envoie("\x13"); // Ctrl-S: the terminal's output is held
        t.lit_pendant(50ms);
        t.signal(sig);
        const auto st = t.fin(3s);
        ASSERT_TRUE(st) << "still alive";
        EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == sig) << *st;
        EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
    }

    Dossier d;
    const std::string marque = d.chemin() + "/revenu";
    Lancement l = scenario("bloque");
    l.env["TOUPIE_TEST_MARQUE"] = marque;
    Terminal t(l);
    ASSERT_TRUE(t.attend_texte("pret"));
    t.envoie("\x13");
    t.lit_pendant(50ms);
    t.signal(SIGUSR2);
    EXPECT_TRUE(t.attend([&] { return access(marque.c_str(), F_OK) == 0; }, 3s));
    EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
    t.signal(SIGTERM);
    const auto st = t.fin(3s);
    ASSERT_TRUE(st) << "still alive";
    EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == SIGTERM) << *st;
}

// A terminal that says it is dumb gets the texts as plain lines, from the
// menu to the sign-off: not one escape sequence.
TEST(Console, UnTerminalIdiotNeRecoitAucuneSequence) {
    const std::optional<std::string> termes[] = {"dumb", "", std::nullopt};
    for (const auto& terme : termes) {
        SCOPED_TRACE(terme.value_or("(unset)"));
        Lancement l;
        l.argv = {TOUPIE_BIN};
        l.dossier = TOUPIE_MODELS_DIR;
        l.env["TERM"] = terme;
        Terminal t(l);
        ASSERT_TRUE(t.attend_texte("Choix ->"));
        t.envoie("1\n");
        ASSERT_TRUE(t.attend_texte("Appuyez sur <retour>"));
        t.envoie("x");
        t.lit_pendant(300ms);
        EXPECT_FALSE(t.fin(0ms)) << "the pace is kept without a picture";
        t.envoie("q");
        const auto st = t.fin();
        ASSERT_TRUE(st);
        EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
        EXPECT_EQ(t.sortie().find('\x1b'), std::string::npos);
        EXPECT_NE(t.sortie().find("https://example.org/toupie"), std::string::npos);
    }
}

// Ctrl-Z gives the terminal back and stops; fg puts it in the program's state
// again and tells the picture to redraw, once.
TEST(Console, CtrlZPuisFg) {
    const termios neufs = reglages_neufs();
    Terminal t(sous_coquille(scenario("arret")));
    ASSERT_TRUE(t.attend_texte("pret "));
    const int pid = std::atoi(t.ecran().substr(t.ecran().find("pret ") + 5).c_str());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(t.attend([&] { return brut(t.reglages()); }));

    t.envoie("\x1a");
    ASSERT_TRUE(t.attend([&] { return etat_processus(pid) == 'T'; }));
    t.lit_pendant(50ms);
    EXPECT_FALSE(t.ecran_alternatif());
    EXPECT_TRUE(t.curseur_visible());
    EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));

    t.signal(SIGNAL_FG);
    ASSERT_TRUE(t.attend_texte("reprise 1"));
    EXPECT_TRUE(t.ecran_alternatif());
    EXPECT_FALSE(t.curseur_visible());
    EXPECT_TRUE(brut(t.reglages()));
    t.lit_pendant(100ms);
    EXPECT_EQ(t.ecran().find("reprise 2"), std::string::npos);

    t.envoie("q");
    const auto st = t.fin();
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
    EXPECT_EQ(t.ecran(), "fin 1");
    EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
    EXPECT_TRUE(t.curseur_visible());
}

// With pipes on both sides: the keyboard is descriptor 0 past stdin's buffer,
// its end never traps the program, and no escape sequence goes to a pipe.
TEST(Console, SansTerminal) {
    int entree[2], sortie[2], compte_rendu[2], top[2];
    ASSERT_EQ(pipe(entree), 0);
    ASSERT_EQ(pipe(sortie), 0);
    ASSERT_EQ(pipe(compte_rendu), 0);
    ASSERT_EQ(pipe(top), 0);
    std::fflush(nullptr); // the child's flush below must find none of our output
    const pid_t f = fork();
    ASSERT_GE(f, 0);
    if (f == 0) {
        alarm(20); // an end of input that traps the child fails the test instead
        dup2(entree[0], STDIN_FILENO);
        dup2(sortie[1], STDOUT_FILENO);
        close(entree[1]);
        std::string r;
        r += static_cast<char>(std::getc(stdin)); // stdin's buffer takes "ab"
        char c = 0;
        if (write(top[1], "1", 1) != 1) _exit(2); // now the test writes "c"
        r += ' ';
        r += static_cast<char>(getch()); // "c": the buffered "b" is not seen
        plateforme::console_ecran_graphique(true);
        plateforme::console_mode_texte();
        plateforme::console_ecran_graphique(false);
        if (read(top[0], &c, 1) != 1) _exit(2); // the input has ended
        r += ' ' + std::to_string(kbhit()) + ' ' + std::to_string(getch()) + ' ' +
             std::to_string(kbhit());
        close(STDIN_FILENO); // no input at all
        r += ' ' + std::to_string(kbhit()) + ' ' + std::to_string(getch());
        if (write(compte_rendu[1], r.data(), r.size()) < 0) _exit(2);
        std::fflush(stdout);
        _exit(0);
    }
    close(entree[0]);
    close(sortie[1]);
    close(compte_rendu[1]);
    ASSERT_EQ(write(entree[1], "ab", 2), 2);
    char c = 0;
    ASSERT_EQ(read(top[0], &c, 1), 1);
    ASSERT_EQ(write(entree[1], "c", 1), 1);
    usleep(100000); // let the child read the c before the end
    close(entree[1]);
    ASSERT_EQ(write(top[1], "1", 1), 1);
    int st = 0;
    ASSERT_EQ(waitpid(f, &st, 0), f);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    char tampon[256];
    const ssize_t n = read(compte_rendu[0], tampon, sizeof tampon);
    EXPECT_EQ(std::string(tampon, n > 0 ? static_cast<std::size_t>(n) : 0), "a c 1 0 1 1 0");
    EXPECT_EQ(read(sortie[0], tampon, sizeof tampon), 0); // nothing written to the pipe
    close(sortie[0]);
    close(compte_rendu[0]);
    close(top[0]);
    close(top[1]);
}
