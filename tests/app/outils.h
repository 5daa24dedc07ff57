// What the end-to-end tests of the program share: model fixtures, the texts
// it shows, and a run with pipes instead of a terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/terminal.h"

namespace toupie::test {

inline const std::string MENU =
    "Veuillez choisir un objet:\n\n"
    "1- Cube\n2- Tore\n3- Cylindre\n4- Teapot\n5- Sphere\n6- Spindle\n\n"
    "Choix ->";
inline const std::string SIGNATURE = "toupie\ntoupie@example.org\nhttps://example.org/toupie";
inline const char* const NOMS[] = {"cube.asc",   "torus.asc",  "cylindre.asc",
                                   "teapot.asc", "sphere.asc", "spindle.asc"};

// The six model files, tiny and valid: the one of answer c has c + 3 vertices
// and c + 1 faces, so the statistics tell which file was read.
void ecrit_modeles(const Dossier& d);
inline int sommets_de(int choix) {
    return choix + 3;
}
inline int polygones_de(int choix) {
    return choix + 1;
}

// The statistics screen's text for answer `choix`, as printed.
std::string statistiques(int choix);

// The viewer (this build's, or `programme`) started in `d`.
Lancement lance_toupie(const Dossier& d, const std::string& programme = TOUPIE_BIN);

struct Resultat {
    int statut = -1; // wait status
    std::string sortie, erreurs;
};
// Runs the program in `dossier` with `entree` as its standard input (a pipe,
// closed after the last byte) and pipes for its output; no display; `args` after its name.
Resultat lance_avec_tubes(const std::string& dossier, std::string_view entree,
                          const std::string& programme = TOUPIE_BIN,
                          const std::vector<std::string>& args = {});

// Occurrences of `motif` in `texte`.
int compte(std::string_view texte, std::string_view motif);

} // namespace toupie::test
