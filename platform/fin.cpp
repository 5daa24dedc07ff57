#include "platform/fin.h"

#include <cstdlib>
#include <iterator>

namespace toupie::plateforme {

namespace {

void (*liste[8])() = {}; // a few undoings: the console, the picture
int nombre = 0;
bool inscrite = false; // with std::atexit

// Each undoing taken out before it runs: one that exits runs no other twice.
void lance() {
    while (nombre > 0) {
        void (*f)() = liste[--nombre];
        f();
    }
}

} // namespace

void fin_inscrit(void (*f)()) {
    for (int i = 0; i < nombre; ++i)
        if (liste[i] == f) return;
    if (nombre == static_cast<int>(std::size(liste))) std::abort(); // a fault of ours
    if (!inscrite) inscrite = std::atexit(lance) == 0;
    liste[nombre++] = f;
}

void fin_avant_le_reste() {
    std::atexit(lance); // the latest registration runs first, and the list empties
}

} // namespace toupie::plateforme
