// Where toupie-snap writes a picture: a file replaced only once the picture is
// complete, a device written in place, or the standard output.
#pragma once

#include <cstdio>
#include <string>

#include "model/asc.h" // nature_du_fichier

namespace toupie {

// The name that stands for the standard output.
constexpr char SNAP_SORTIE_STANDARD[] = "-";

struct Destination {
    std::FILE* f = nullptr;
    std::string nom;        // as given, for the messages
    int dossier = -1;       // the target's folder, opened once its links were followed
    std::string cible;      // the target's name in it
    std::string temporaire; // the temporary file's name there; empty when written in place
};

// Opens where `chemin` leads, its folders resolved by the kernel (so that its
// link protections and the permissions hold), its links followed one at a
// time, another user's link in a shared (sticky) folder refused. A regular
// file (new or not) is written to a temporary file beside the real target,
// removed on any signal that ends the program; a character device that is not
// a terminal is written in place; a descriptor of ours (/dev/stdout,
// /proc/self/fd/N) is written as it is, appending if it appends; anything else
// (a pipe, a socket, a folder) is refused. On failure returns false with a
// French message in `erreur`.
bool destination_ouvre(const char* chemin, Destination& s, std::string& erreur);

// Closes the output and tells whether everything reached it; only then does
// the picture take the target's place. `ok` false (the encoder failed, with
// its message already in `erreur`) leaves the target as it was.
bool destination_termine(Destination& s, bool ok, std::string& erreur);

// "impossible d'écrire « nom » : reason", or the same for the standard output.
std::string sortie_echec(const std::string& nom, int err);

} // namespace toupie
