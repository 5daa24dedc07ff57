// The signals whose default action ends the program, besides the real-time
// ones (SIGRTMIN to SIGRTMAX): whoever must undo something on every way out
// (the console, toupie-snap's temporary file) catches these.
#pragma once

#include <pthread.h>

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

// The signals of `signaux` wait while it lives: state that a handler reads
// is never seen half changed.
struct SignauxRetenus {
    sigset_t avant;
    explicit SignauxRetenus(const sigset_t& signaux) {
        pthread_sigmask(SIG_BLOCK, &signaux, &avant);
    }
    ~SignauxRetenus() { pthread_sigmask(SIG_SETMASK, &avant, nullptr); }
    SignauxRetenus(const SignauxRetenus&) = delete;
    SignauxRetenus& operator=(const SignauxRetenus&) = delete;
};

} // namespace toupie::plateforme
