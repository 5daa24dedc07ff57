// The console: the terminal's settings and screens, the keyboard read on
// descriptor 0 past stdin's buffer, and the terminal given back on every way
// out of the program (normal end, error exit, signals, Ctrl-Z).
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/console.h"
#include "platform/fin.h"
#include "platform/signaux.h"
#include "platform/terminal/console_terminal.h"
#include "platform/terminal/reponses.h"

namespace toupie {

namespace {

constexpr char SEQ_TEXTE[] = "\x1b[0m\x1b[H\x1b[2J";            // own colours, home, clear
constexpr char SEQ_GRAPHIQUE[] = "\x1b[?1049h\x1b[?25l";        // alternate screen, no cursor
constexpr char SEQ_PRINCIPAL[] = "\x1b[0m\x1b[?25h\x1b[?1049l"; // colours, cursor, main screen
// Ends a DCS or APC string that a cut picture left open (CAN, then ST for
// the terminals that wait for it): what follows is read as text and controls.
constexpr char SEQ_COUPE[] = "\x18\x1b\\";

// At each ending signal (signaux.h) the terminal is given back first, then
// the same signal ends the program.
using plateforme::SIGNAUX_FIN;

} // namespace

// A terminal that says it is dumb (TERM unset or "dumb", or one that terminfo
// knows cannot move its cursor) gets plain lines, no escape sequence.
bool plateforme::terminal_a_sequences(int fd) {
    const char* t = std::getenv("TERM");
    if (t == nullptr || *t == '\0' || std::strcmp(t, "dumb") == 0) return false;
    int erreur = 0;
    if (setupterm(t, fd, &erreur) != 0) return true; // not known here: as ever
    const char* cup = tigetstr("cup"); // nullptr when absent; -1 for a name not a string's
    const bool oui = cup != nullptr && reinterpret_cast<std::intptr_t>(cup) != -1;
    del_curterm(cur_term);
    return oui;
}

namespace {

bool pret = false;       // the state below is set up
bool entree_tty = false; // descriptor 0 is a terminal; `origine` holds its settings
bool sortie_tty = false; // descriptor 1 is a terminal
bool sequences = false;  // and one that takes escape sequences
termios origine{};       // the settings found at start, given back on every way out
termios brut{};          // non-canonical, no echo, ISIG kept so Ctrl-C still works
int sortie_propre = -1;  // the terminal on descriptor 1, opened again non-blocking
sigset_t asynchrones;    // the signals that may come at any moment, and Ctrl-Z, fg

// Read by the signal handlers.
volatile std::sig_atomic_t mode_brut = 0;       // `brut` is in force
volatile std::sig_atomic_t ecran_graphique = 0; // alternate screen with the cursor hidden
volatile std::sig_atomic_t suspendu = 0;        // stopped by Ctrl-Z, terminal given back
std::atomic<bool> reprise{false};
std::atomic<bool> redimension{false};     // SIGWINCH came: the terminal's sizes may have changed
volatile std::sig_atomic_t abandonne = 0; // a write timed out: the writes of the end wait no more
volatile std::sig_atomic_t vide = 0;      // and what the terminal had queued was dropped
// What the picture leaves in the terminal's memory, and its deletion.
char a_effacer[64];
volatile std::sig_atomic_t longueur_a_effacer = 0;
static_assert(std::atomic<bool>::is_always_lock_free);

int sortie() {
    return sortie_propre >= 0 ? sortie_propre : STDOUT_FILENO;
}

// Writes to `fd` without ever blocking longer than `attente_ms`: made
// non-blocking for the time of the write when it is not already (our own file
// description of the terminal is). False when not all of it was taken; a time
// out gives the terminal up. Async-signal-safe.
bool ecrit_tout(int fd, const char* s, std::size_t n, int attente_ms) {
    int drapeaux = fcntl(fd, F_GETFL);
    if (drapeaux >= 0 && (drapeaux & O_NONBLOCK) == 0) {
        fcntl(fd, F_SETFL, drapeaux | O_NONBLOCK);
    } else {
        drapeaux = -1;
    }
    const long long fin = plateforme::monotone_ms() + attente_ms;
    while (n > 0) {
        const ssize_t k = write(fd, s, n);
        if (k > 0) {
            s += k;
            n -= static_cast<std::size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const long long reste = fin - plateforme::monotone_ms();
            if (reste <= 0) { // the terminal takes nothing: given up
                abandonne = 1;
                break;
            }
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(reste));
            continue;
        }
        break; // the terminal is gone: nothing more to do
    }
    if (drapeaux >= 0) fcntl(fd, F_SETFL, drapeaux);
    return n == 0;
}

int attente_ms() {
    return abandonne ? 0 : plateforme::DELAI_RENDU_MS;
}

// Drops what waits for the terminal and resumes its output (held by Ctrl-S: as
// Ctrl-C typed there would do), then ends a cut string. SIGTTOU is
// held: a program in the background is not stopped for it. Async-signal-safe.
void lache(int fd) {
    sigset_t ttou, avant;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &avant);
    tcflush(fd, TCOFLUSH);
    tcflow(fd, TCOOFF); // held by Ctrl-S, the output resumes only after a stop of ours
    tcflow(fd, TCOON);
    pthread_sigmask(SIG_SETMASK, &avant, nullptr);
    abandonne = 1;
    vide = 1;
    ecrit_tout(fd, SEQ_COUPE, sizeof SEQ_COUPE - 1, 0);
}

// A sequence of the end: one that the terminal does not take within the bound
// goes again after what the terminal had queued was dropped. Async-signal-safe.
void ecrit_fin(const char* s, std::size_t n) {
    if (ecrit_tout(sortie(), s, n, attente_ms()) || vide) return;
    lache(sortie());
    ecrit_tout(sortie(), s, n, 0);
}

template <std::size_t N> void ecrit_sequence(const char (&seq)[N]) {
    ecrit_tout(sortie(), seq, N - 1, attente_ms());
}

// Out of the graphics screen, whatever a cut picture left: its string ended,
// its image deleted, then colours, cursor, main screen. Async-signal-safe.
void quitte_graphique() {
    ecrit_fin(SEQ_COUPE, sizeof SEQ_COUPE - 1);
    if (longueur_a_effacer > 0) ecrit_fin(a_effacer, static_cast<std::size_t>(longueur_a_effacer));
    ecrit_fin(SEQ_PRINCIPAL, sizeof SEQ_PRINCIPAL - 1);
}

void regle(const termios& t) {
    while (tcsetattr(STDIN_FILENO, TCSANOW, &t) < 0 && errno == EINTR) {
    }
}

// Colours, cursor, main screen, then the saved settings. Async-signal-safe.
// SIGTTOU is held so that giving the terminal back never stops the program,
// even from the background.
void rend_terminal() {
    const int e = errno;
    sigset_t ttou, avant;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &avant);
    if (ecran_graphique && sequences) quitte_graphique();
    if (mode_brut && entree_tty) regle(origine); // whatever became of the sequence
    pthread_sigmask(SIG_SETMASK, &avant, nullptr);
    errno = e;
}

// After a stop: the settings and the screen the program had. Async-signal-safe.
// Here SIGTTOU is not held: resumed in the background, the program waits for
// the foreground instead of taking the terminal from the shell.
void reprend() {
    abandonne = 0;
    vide = 0; // the terminal may take output again
    if (mode_brut && entree_tty) regle(brut);
    if (suspendu && ecran_graphique && sequences) ecrit_sequence(SEQ_GRAPHIQUE);
    suspendu = 0;
    reprise = true;
}

void defaut_et_releve(int sig) {
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sig);
    pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
    raise(sig);
}

// What each ending signal did before us: the default action, or a sanitizer's
// report of a crash.
struct sigaction avant_nous[NSIG] = {};

void au_signal_fin(int sig, siginfo_t* info, void*) {
    rend_terminal();
    const bool faute = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
    if (faute && info && info->si_code > 0) {
        // A fault of the program itself: returning runs the faulting
        // instruction again, now under the former action, with its details.
        sigaction(sig, &avant_nous[sig], nullptr);
        return;
    }
    defaut_et_releve(sig); // the default action gives the conventional status
}

struct sigaction action_arret = {};

void a_l_arret(int) { // Ctrl-Z
    const int e = errno;
    if (!suspendu) {
        rend_terminal();
        suspendu = 1;
    }
    defaut_et_releve(SIGTSTP); // stops here; a process group without a shell is not stopped
    sigaction(SIGTSTP, &action_arret, nullptr);
    reprend();
    errno = e;
}

void a_la_reprise(int) { // SIGCONT, also after a stop that was not ours
    const int e = errno;
    reprend();
    errno = e;
}

void au_redimensionnement(int) { // SIGWINCH, a font zoom included
    redimension = true;
}

// Signals that would see the state half changed wait while it changes.
struct Retenue : plateforme::SignauxRetenus {
    Retenue() : SignauxRetenus(asynchrones) {}
};

void a_la_fin() {
    std::fflush(stdout);
    Retenue r;
    rend_terminal();
    mode_brut = 0;
    ecran_graphique = 0;
}

// Installs `sa` for `sig` unless whoever started us ignores it (nohup, a
// shell without job control); `avant` gets the former action.
void installe(int sig, struct sigaction sa, struct sigaction* avant) {
    struct sigaction ancienne = {};
    if (sigaction(sig, nullptr, &ancienne) != 0 || ancienne.sa_handler == SIG_IGN) return;
    if (avant) *avant = ancienne;
    sa.sa_mask = asynchrones;
    sigaction(sig, &sa, nullptr);
}

// At the first call that touches the terminal: save its settings, then make
// sure that every way out gives them back.
void prepare() {
    if (pret) return;
    pret = true;
    sortie_tty = isatty(STDOUT_FILENO) == 1;
    sequences = sortie_tty && plateforme::terminal_a_sequences(STDOUT_FILENO);
    char nom[256];
    if (sequences && ttyname_r(STDOUT_FILENO, nom, sizeof nom) == 0) {
        sortie_propre = open(nom, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    if (tcgetattr(STDIN_FILENO, &origine) == 0) {
        entree_tty = true;
        brut = origine;
        brut.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        brut.c_cc[VMIN] = 1;
        brut.c_cc[VTIME] = 0;
    }
    plateforme::fin_inscrit(a_la_fin);
    sigemptyset(&asynchrones);
    for (const int sig : SIGNAUX_FIN)
        if (!plateforme::signal_de_faute(sig)) sigaddset(&asynchrones, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        sigaddset(&asynchrones, sig);
    sigaddset(&asynchrones, SIGTSTP);
    sigaddset(&asynchrones, SIGCONT);
    struct sigaction sa = {};
    sa.sa_sigaction = au_signal_fin;
    sa.sa_flags = SA_SIGINFO;
    for (const int sig : SIGNAUX_FIN)
        installe(sig, sa, &avant_nous[sig]);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        installe(sig, sa, &avant_nous[sig]);
    sa = {};
    sa.sa_handler = a_l_arret;
    sa.sa_flags = SA_RESTART;
    installe(SIGTSTP, sa, nullptr);
    sigaction(SIGTSTP, nullptr, &action_arret); // put back after each stop
    sa.sa_handler = a_la_reprise;
    installe(SIGCONT, sa, nullptr);
    sa.sa_handler = au_redimensionnement;
    installe(SIGWINCH, sa, nullptr);
}

void passe_en_brut() {
    if (!entree_tty || mode_brut) return;
    Retenue r;
    mode_brut = 1;
    regle(brut);
}

} // namespace

namespace plateforme {

void console_mode_texte() {
    prepare();
    std::fflush(stdout);
    Retenue r;
    if (sequences) {
        if (ecran_graphique) quitte_graphique();
        ecrit_sequence(SEQ_TEXTE);
    }
    ecran_graphique = 0;
    if (entree_tty && mode_brut) regle(origine);
    mode_brut = 0;
}

void console_ecran_graphique(bool oui) {
    prepare();
    std::fflush(stdout);
    Retenue r;
    if (oui == (ecran_graphique != 0)) return;
    if (sequences) {
        if (oui) {
            abandonne = 0;
            vide = 0;
            ecrit_sequence(SEQ_GRAPHIQUE);
        } else {
            quitte_graphique();
        }
    }
    ecran_graphique = oui ? 1 : 0;
}

bool console_entree_brute() {
    prepare();
    passe_en_brut();
    return entree_tty;
}

bool console_touche_en_attente() {
    prepare();
    passe_en_brut(); // a single key, without Enter, must be seen
    // The terminal's replies to the picture's query are no keys.
    if (reponses_touche()) return true;
    if (reponses_sur(STDIN_FILENO)) {
        reponses_lit(0);
        return reponses_touche();
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    // A byte, the end of the input, a hang-up or no input at all: the wait is over.
    return n != 0;
}

void console_a_effacer(std::string_view sequence) {
    prepare();
    Retenue r;
    longueur_a_effacer = 0;
    // A sequence cut would be worse than none.
    if (sequence.empty() || sequence.size() > sizeof a_effacer) return;
    std::memcpy(a_effacer, sequence.data(), sequence.size());
    longueur_a_effacer = static_cast<std::sig_atomic_t>(sequence.size());
}

void console_abandonne(int fd) {
    prepare();
    Retenue r;
    struct stat a = {}, b = {};
    const std::sig_atomic_t abandonne_avant = abandonne, vide_avant = vide;
    lache(fd);
    // Our own terminal: the writes of the end wait no more; another one's, as before.
    const bool le_notre =
        fstat(fd, &a) == 0 && fstat(sortie(), &b) == 0 && a.st_rdev == b.st_rdev && sortie_tty;
    if (!le_notre) {
        abandonne = abandonne_avant;
        vide = vide_avant;
    }
}

bool console_ecrit(std::FILE* flux, std::string_view texte) {
    prepare();
    const int fd = fileno(flux);
    if (fd < 0 || isatty(fd) != 1)
        return std::fwrite(texte.data(), 1, texte.size(), flux) == texte.size();
    if (std::fflush(flux) != 0) return false;
    Retenue r;
    return ecrit_tout(fd == STDOUT_FILENO ? sortie() : fd, texte.data(), texte.size(),
                      attente_ms());
}

bool console_reprise() {
    return reprise.exchange(false);
}

bool console_redimensionne() {
    prepare();
    return redimension.exchange(false);
}

std::int16_t console_getch() {
    prepare();
    if (entree_tty) {
        Retenue r;
        mode_brut = 1;
        regle(brut);
    }
    unsigned char c = 0;
    ssize_t n = 0;
    int trie = reponses_getch(); // keys read along with the terminal's replies
    while (trie < 0 && reponses_sur(STDIN_FILENO)) {
        reponses_lit(-1);
        trie = reponses_getch();
    }
    if (trie >= 0) {
        c = static_cast<unsigned char>(trie);
        n = trie > 0 ? 1 : 0;
    }
    while (trie < 0) {
        n = read(STDIN_FILENO, &c, 1);
        if (n >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) break;
        if (errno != EINTR) { // descriptor left non-blocking by whoever started us
            pollfd p{STDIN_FILENO, POLLIN, 0};
            poll(&p, 1, -1);
        }
    }
    // Back to the exact saved settings, without discarding what waits: the
    // rest of a key that sends several bytes stays for the next reader.
    if (entree_tty) {
        Retenue r;
        regle(origine);
        mode_brut = 0;
    }
    return static_cast<std::int16_t>(n == 1 ? c : 0); // at the end of the input, at once
}

namespace {

void dort_monotone(Nanosecondes echeance) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(echeance / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(echeance % 1'000'000'000);
    // Interrupted by a signal, the read simply finds no retrace yet.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

} // namespace

const Horloge horloge_systeme{monotone, dort_monotone};

} // namespace plateforme

} // namespace toupie
