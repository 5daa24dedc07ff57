// The displays of the program, in the order they are tried at mode 13h,
// ended by a null pointer: chosen when the program is linked, for the
// platform it is built for.
#pragma once

#include "platform/affichage.h"

namespace toupie::plateforme {

extern const Afficheur* const afficheurs_du_programme[];

// Called while the program waits before mode 13h (at the statistics screen):
// a display that takes long to make ready (the window's libraries) is made
// ready then, so that its picture comes as soon as the mode is set.
void prepare_afficheurs();

} // namespace toupie::plateforme
