// The page has one way to show the picture: its canvas.
#include "platform/sorties.h"

#include "platform/web/canvas.h"

namespace toupie::plateforme {

const Sortie* const sorties_du_programme[] = {&sortie_canvas, nullptr};

void prepare_sorties() {} // the canvas is always ready

} // namespace toupie::plateforme
