/*
 * Runs a command under a small job-control shell and reads process states from /proc.
 * sous_coquille changes a launch so that this test program starts again with a marker variable;
 * coquille_si_demandee finds the variable there and enters coquille, which forks the real command
 * and polls it until it ends. The SIGNAL_FG handler only sets a flag, which that loop acts on.
 */
#include "tests/support/coquille.h"

#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace toupie::test {

namespace {

constexpr const char* VARIABLE = "TOUPIE_TEST_COQUILLE";

volatile std::sig_atomic_t fg_demande = 0;

void sur_fg(int) {
    fg_demande = 1;
}

// Read from /proc, since a static initialiser is given no argv. Each argument ends in a NUL, so an
// empty one is kept as an empty string.
std::vector<std::string> arguments() {
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    const std::string tout((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string a;
    for (const char c : tout) {
        if (c == '\0') {
            args.push_back(a);
            a.clear();
        } else {
            a += c;
        }
    }
    return args;
}

[[noreturn]] void coquille() {
    // The command inherits the environment: if it were this same test program, it would become a
    // shell again.
    unsetenv(VARIABLE);
    std::vector<std::string> args = arguments();
    args.erase(args.begin()); // this program
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const rlimit zero{0, 0};
    setrlimit(RLIMIT_CORE, &zero);
    std::signal(SIGTTOU, SIG_IGN); // taking the terminal back from the background
    struct sigaction sa = {};
    sa.sa_handler = sur_fg;
    sigaction(SIGNAL_FG, &sa, nullptr);

    const pid_t p = fork();
    if (p < 0) _exit(125);
    if (p == 0) {
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpid()); // in the foreground before it runs
        std::signal(SIGTTOU, SIG_DFL);
        std::signal(SIGNAL_FG, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Set on both sides of the fork, so the group exists whichever process runs first.
    setpgid(p, p);
    tcsetpgrp(STDIN_FILENO, p);
    for (;;) {
        int st = 0;
        // WNOHANG keeps the loop turning, so that fg_demande is also looked at while the program
        // is stopped.
        const pid_t r = waitpid(p, &st, WUNTRACED | WNOHANG);
        if (r == p) {
            if (WIFSTOPPED(st)) {
                tcsetpgrp(STDIN_FILENO, getpgrp());
            } else if (WIFEXITED(st)) {
                _exit(WEXITSTATUS(st));
            } else if (WIFSIGNALED(st)) {
                const int sig = WTERMSIG(st);
                // The shell dies by the same signal, so its parent reads the same wait status; a
                // handler or a blocked signal would prevent that.
                std::signal(sig, SIG_DFL);
                sigset_t s;
                sigemptyset(&s);
                sigaddset(&s, sig);
                sigprocmask(SIG_UNBLOCK, &s, nullptr);
                raise(sig);
                _exit(128 + sig);
            }
        }
        if (fg_demande) {
            fg_demande = 0;
            // The terminal comes before SIGCONT: a program continued in the background would be
            // stopped again on reading it.
            tcsetpgrp(STDIN_FILENO, p);
            kill(-p, SIGCONT);
        }
        usleep(2000);
    }
}

} // namespace

bool coquille_si_demandee() {
    if (std::getenv(VARIABLE)) coquille();
    return false;
}

Lancement sous_coquille(Lancement l) {
    l.argv.insert(l.argv.begin(), "/proc/self/exe");
    l.env[VARIABLE].emplace(1, '1');
    return l;
}

termios reglages_neufs() {
    int maitre = -1, esclave = -1;
    termios t{};
    if (openpty(&maitre, &esclave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(esclave, &t);
        close(esclave);
        close(maitre);
    }
    return t;
}

char etat_processus(int pid) {
    char chemin[64];
    std::snprintf(chemin, sizeof chemin, "/proc/%d/stat", pid);
    std::ifstream f(chemin);
    std::string tout;
    std::getline(f, tout);
    // The command name may itself hold spaces and parentheses, so the last one counts: "42 (a) b)
    // T 1" gives 'T'. A process that is gone leaves the line empty.
    const auto p = tout.rfind(')');
    return p == std::string::npos || p + 2 >= tout.size() ? '?' : tout[p + 2];
}

int pid_enfant(int pid) {
    char chemin[80];
    std::snprintf(chemin, sizeof chemin, "/proc/%d/task/%d/children", pid, pid);
    std::ifstream f(chemin);
    int enfant = 0;
    f >> enfant;
    return enfant;
}

} // namespace toupie::test
