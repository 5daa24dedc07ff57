// On Linux: a window where a display answers, else the terminal, else the
// pace alone.
#include "platform/sorties.h"

#include "platform/fenetre/chargeur_fenetre.h"
#include "platform/terminal/image_terminal.h"

namespace toupie::plateforme {

const Sortie* const sorties_du_programme[] = {&sortie_fenetre_chargee, &sortie_terminal,
                                              &sortie_aucune, nullptr};

void prepare_sorties() {
    prepare_fenetre();
}

} // namespace toupie::plateforme
