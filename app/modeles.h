// Where the chosen model file is read from.
#pragma once

#include <string>

namespace toupie {

// `nom` itself when the current folder holds it (or holds it but cannot give
// it: the reader says why); else the file of that name among the models that
// come with the program, when it is there; else `nom`, for the reader to
// report as missing. `nom` is one of the menu's six names.
std::string chemin_modele(const char* nom);

} // namespace toupie
