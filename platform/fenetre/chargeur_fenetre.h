// The window of the program, from a module (fenetre.so) loaded only when a
// window may be opened (a display announced, the animation near): a run in a
// terminal, over SSH or with no picture at all maps none of the window's
// libraries (SDL2, X11 and the many that they bring). A module that cannot
// be loaded (not installed, or its libraries missing) is passed over like a
// display that does not answer.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/affichage.h"

namespace toupie::plateforme {

extern const Afficheur afficheur_fenetre_charge;

// Loads the module ahead of the window's opening when a display may be
// reachable (DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER set); nothing otherwise.
void prepare_fenetre();

// The module to load; nullptr (the program's case): found from where the
// program is (chemin_module_fenetre). Set by benchmarks that live elsewhere in the build.
extern const char* module_fenetre;

// Where the platform has the window module (platform/linux/installation.cpp);
// empty when there is none to try. For an installed program, beside it in the
// tree it was installed with, found from the executable's own resolved
// folder; for the program of a build tree (known by the marker file the build
// writes beside its programs), the build's. Nothing from outside
// (environment, arguments) takes part in the path. The module is opened once,
// by that path resolved, and loaded only when it and its folder are the
// user's or root's and nobody else may change them, and its ELF load segments
// lie within the file; otherwise the error stream says why, once.
std::string chemin_module_fenetre();

// Why a file or folder of the program may not be trusted: owned by neither
// root nor the user, or writable by others (by its group, unless that is the
// user's own); nullptr when it may (platform/linux/installation.cpp).
const char* defaut_de_confiance(const struct stat& st);

} // namespace toupie::plateforme
