// The display of the emulated VGA: picks the picture's way out at mode 13h,
// and shows video memory at each retrace that a status read observes.
#include "platform/affichage.h"

#include <cstdlib>

#include "platform/interne.h"
#include "platform/retrace.h"
#include "platform/vga.h"

namespace toupie::plateforme {

namespace {

bool aucune_ouvre() {
    return true;
}
bool aucune_montre(const char*, const Palette&) {
    return true;
}
void aucune_ferme() {}

const Sortie* const ordre_ordinaire[] = {&sortie_fenetre, &sortie_terminal, &sortie_aucune,
                                         nullptr};

const Sortie* active = nullptr;
bool fermeture_inscrite = false;
std::uint64_t images = 0;

void ferme_a_la_sortie() {
    affichage_ferme();
}

} // namespace

const Sortie sortie_aucune{"aucune", aucune_ouvre, aucune_montre, nullptr, aucune_ferme};
const Sortie* const* ordre_sorties = ordre_ordinaire;
void (*temoin_image)(const char* image) = nullptr;

const Sortie* sortie_active() {
    return active;
}

void affichage_ouvre() {
    affichage_ferme();
    if (!fermeture_inscrite) {
        // An open window or terminal picture is closed on every normal way out,
        // std::exit included.
        std::atexit(ferme_a_la_sortie);
        fermeture_inscrite = true;
    }
    for (const Sortie* const* s = ordre_sorties; *s != nullptr; ++s) {
        if ((*s)->ouvre()) {
            active = *s;
            break;
        }
    }
    retrace_depart();
}

void affichage_ferme() {
    if (active == nullptr) return;
    const Sortie* s = active;
    active = nullptr;
    s->ferme();
}

bool affichage_touche() {
    return active != nullptr && active->touche != nullptr && active->touche();
}

std::uint8_t affichage_statut() {
    if (!retrace_observe()) return 0;
    // The scan-out: what the program copied after the previous retrace shows now.
    if (active != nullptr && active->montre(memoire_video, palette_dac())) {
        ++images;
        if (temoin_image != nullptr) temoin_image(memoire_video);
    }
    return STATUT_RETRACE;
}

Compteurs compteurs() {
    Compteurs c = compteurs_terminal();
    c.retraces = retraces_observees();
    c.images = images;
    return c;
}

} // namespace toupie::plateforme
