// Placeholder until the display backends are written: the retrace is always on.
#include "platform/interne.h"
#include "platform/vga.h"

namespace toupie::plateforme {
void affichage_ouvre() {}
void affichage_ferme() {}
bool affichage_touche() { return false; }
std::uint8_t affichage_statut() { return STATUT_RETRACE; }
} // namespace toupie::plateforme
