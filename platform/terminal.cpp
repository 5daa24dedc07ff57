// Placeholder until the console is written.
#include "platform/interne.h"
#include "platform/vga.h"

namespace toupie {
namespace plateforme {
void console_mode_texte() {}
void console_ecran_graphique(bool) {}
bool console_touche_en_attente() { return false; }
} // namespace plateforme
std::int16_t kbhit() { return 0; }
std::int16_t getch() { return 0; }
} // namespace toupie
