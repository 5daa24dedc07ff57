// The display of the emulated VGA: opens the first display of the order at
// mode 13h, and shows video memory at each retrace that a status read observes.
#include "platform/affichage.h"

#include "platform/essais.h"
#include "platform/fin.h"
#include "platform/retrace.h"

namespace toupie::plateforme {

namespace {

bool aucune_ouvre() {
    return true;
}
bool aucune_montre(const char*, const Palette&) {
    return true;
}
void aucune_ferme() {}

const Afficheur* const ordre_initial[] = {&afficheur_aucun, nullptr};

const Afficheur* active = nullptr;
std::uint64_t images = 0;

} // namespace

const Afficheur afficheur_aucun{"aucune", aucune_ouvre, aucune_montre, nullptr, aucune_ferme};
const Afficheur* const* ordre_afficheurs = ordre_initial;
void (*temoin_image)(const char* image) = nullptr;

const Afficheur* afficheur_actif() {
    return active;
}

void affichage_ouvre() {
    affichage_ferme();
    // An open window or terminal picture is closed on every normal way out,
    // std::exit included.
    fin_inscrit(affichage_ferme);
    for (const Afficheur* const* s = ordre_afficheurs; *s != nullptr; ++s) {
        if ((*s)->ouvre()) {
            active = *s;
            break;
        }
    }
    retrace_depart();
}

void affichage_ferme() {
    if (active == nullptr) return;
    const Afficheur* s = active;
    active = nullptr;
    s->ferme();
}

bool affichage_touche() {
    return active != nullptr && active->touche != nullptr && active->touche();
}

bool affichage_retrace(const char* memoire, const Palette& palette) {
    if (!retrace_observe()) return false;
    // The scan-out: what the program copied after the previous retrace shows now.
    if (active != nullptr && active->montre(memoire, palette)) {
        ++images;
        if (temoin_image != nullptr) temoin_image(memoire);
    }
    return true;
}

Compteurs compteurs() {
    return Compteurs{retraces_observees(), images};
}

} // namespace toupie::plateforme
