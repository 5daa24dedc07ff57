// Where the program's own files are: for an installed program, beside it in
// the tree it was installed with, found from the executable itself (so that
// a tree moved elsewhere still works); for the program of a build tree, in
// the build and source trees. Nothing from outside (environment, arguments)
// takes part in these paths.
#pragma once

#include <string>

namespace toupie::plateforme {

// The window module (see chargeur_fenetre.h); empty when there is none to try.
std::string chemin_module_fenetre();

// The folder of the six models that come with the program; empty when unknown.
std::string dossier_modeles();

} // namespace toupie::plateforme
