// The page has one way to show the picture: its canvas.
#include "platform/console.h"

#include "platform/web/canvas.h"

namespace toupie::plateforme {

const Afficheur* const afficheurs_du_programme[] = {&afficheur_canvas, nullptr};

void prepare_afficheurs() {} // the canvas is always ready

} // namespace toupie::plateforme
