// What the core of the emulated PC shares between its own files.
#pragma once

#include <cstdint>

#include "platform/affichage.h"

namespace toupie::plateforme {

// The picture (affichage.cpp).
void affichage_ouvre();  // at mode 13h
void affichage_ferme();  // at every mode set and at exit
bool affichage_touche(); // a key pressed in the window, or the window closed
// One read of the status register: true when it observes a retrace, at
// which the picture of `memoire` through `palette` is shown.
bool affichage_retrace(const char* memoire, const Palette& palette);

} // namespace toupie::plateforme
