// The picture in the page: a canvas of 320x200 pixels in place of the console
// while the display is at mode 13h.
#pragma once

#include "platform/affichage.h"

namespace toupie::plateforme {

extern const Afficheur afficheur_canvas;

} // namespace toupie::plateforme
