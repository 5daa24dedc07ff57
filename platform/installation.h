// Where the program's own files are: for an installed program, beside it in
// the tree it was installed with, found from the executable's own resolved
// folder (so that a tree moved elsewhere still works); for the program of a
// build tree, where the build's marker file beside it says (the build and
// source trees). The program carries no path of the build. Nothing from
// outside (environment, arguments) takes part in these paths, and a file or
// folder that another user could have put there is not used.
#pragma once

#include <sys/stat.h>

#include <string>

namespace toupie::plateforme {

// The window module (see chargeur_fenetre.h); empty when there is none to try.
std::string chemin_module_fenetre();

// The folder of the six models that come with the program; empty when unknown
// or refused (said once on the error stream).
std::string dossier_modeles();

// Why a file or folder of the program may not be trusted: owned by neither
// root nor the user, or writable by others (by its group, unless that is the
// user's own); nullptr when it may.
const char* defaut_de_confiance(const struct stat& st);

} // namespace toupie::plateforme
