// Where toupie-snap writes a picture: a file replaced only once the picture is
// complete, a device written in place, or the standard output.
#pragma once

#include <cstdio>
#include <string>

namespace toupie {

// The name that stands for the standard output.
constexpr char SNAP_SORTIE_STANDARD[] = "-";

struct Destination {
    std::FILE* f = nullptr;
    std::string nom;        // as given, for the messages
    std::string cible;      // links followed
    std::string temporaire; // empty when written in place
};

// Opens where `chemin` leads. A regular file (new or not) is written to a
// temporary file beside the real target, removed on any signal that ends the
// program; a character device that is not a terminal is written in place;
// anything else (a pipe, a socket, a folder) is refused. On failure returns
// false with a French message in `erreur`.
bool destination_ouvre(const char* chemin, Destination& s, std::string& erreur);

// Closes the output and tells whether everything reached it; only then does
// the picture take the target's place. `ok` false (the encoder failed, with
// its message already in `erreur`) leaves the target as it was.
bool destination_termine(Destination& s, bool ok, std::string& erreur);

// "impossible d'écrire « nom » : reason", or the same for the standard output.
std::string sortie_echec(const std::string& nom, int err);

// What a file that is not a regular one is, in words: "un tube", "un dossier"...
const char* nature_du_fichier(unsigned mode);

} // namespace toupie
