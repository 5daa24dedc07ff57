// The signals whose default action ends the program, besides the real-time
// ones (SIGRTMIN to SIGRTMAX): whoever must undo something on every way out
// (the console, toupie-snap's temporary file) catches these.
#pragma once

#include <csignal>

namespace toupie::plateforme {

constexpr int SIGNAUX_FIN[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                               SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                               SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                               SIGPROF, SIGIO,   SIGPWR,    SIGSYS};

// Those that come from a fault of the program itself rather than from outside.
constexpr bool signal_de_faute(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP ||
           sig == SIGSYS || sig == SIGABRT;
}

} // namespace toupie::plateforme
