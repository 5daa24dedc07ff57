// A tiny shell with job control, so that tests can press Ctrl-Z and later
// resume the program as `fg` does. The program runs in its own process group,
// in the foreground of the terminal, with this shell as its parent in the same
// session (a process group without such a parent is not stopped by Ctrl-Z).
#pragma once

#include <signal.h>

#include "tests/support/terminal.h"

namespace toupie::test {

// Call once from a static initialiser of the test program: when the program
// was started by `sous_coquille`, it becomes the shell and never returns.
bool coquille_si_demandee();

// The same launch, under the shell. The shell ends as the program does (the
// same exit status, or the same signal) and core dumps are off.
Lancement sous_coquille(Lancement l);

// Sent to the shell (Terminal::signal): the stopped program is given the
// terminal back and continued.
constexpr int SIGNAL_FG = SIGUSR1;

// The state letter of a process as /proc shows it ('T' stopped, 'S' sleeping, ...), '?' if gone.
char etat_processus(int pid);

// The first child of a process (the program under the shell), 0 if none.
int pid_enfant(int pid);

// The settings of a fresh pseudo-terminal: what every test terminal starts with.
termios reglages_neufs();

} // namespace toupie::test
