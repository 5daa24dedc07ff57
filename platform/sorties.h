// The displays of the program, in the order they are tried at mode 13h,
// ended by a null pointer: chosen when the program is linked, for the
// platform it is built for.
#pragma once

#include "platform/affichage.h"

namespace toupie::plateforme {

extern const Sortie* const sorties_du_programme[];

} // namespace toupie::plateforme
