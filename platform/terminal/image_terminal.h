// The picture in the terminal, when no window can be opened.
#pragma once

#include <cstdint>

#include "platform/affichage.h"

namespace toupie::plateforme {

extern const Afficheur afficheur_terminal;

// The picture goes to the terminal of this descriptor (standard output;
// tests give a pseudo-terminal).
extern int terminal_descripteur;

// Figures for the benchmark.
struct CompteursTerminal {
    std::uint64_t octets;       // bytes written to the terminal
    std::uint64_t octets_naifs; // the same pictures repainted whole, each cell with its colours
    std::uint64_t images_texte; // pictures the terminal took, for the two above
};
CompteursTerminal compteurs_terminal();

// For tests: what the terminal said is forgotten, it is asked again at the
// next opening.
void terminal_oublie_capacites();

} // namespace toupie::plateforme
