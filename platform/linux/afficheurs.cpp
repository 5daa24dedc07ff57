// On Linux: a window where a display answers, else the terminal, else the
// pace alone.
#include "platform/console.h"

#include "platform/fenetre/chargeur_fenetre.h"
#include "platform/terminal/image_terminal.h"

namespace toupie::plateforme {

const Afficheur* const afficheurs_du_programme[] = {&afficheur_fenetre_charge, &afficheur_terminal,
                                                    &afficheur_aucun, nullptr};

void prepare_afficheurs() {
    prepare_fenetre();
}

} // namespace toupie::plateforme
