// The viewer's command line: nothing (the menu), a model file, --help or --version.
#pragma once

namespace toupie {

// Reads the arguments. Returns -1 to go on, with `fichier` the model file
// named (nullptr for the menu); otherwise the exit status once the help, the
// version or the message is written.
int lit_ligne(int argc, char** argv, const char*& fichier);

} // namespace toupie
