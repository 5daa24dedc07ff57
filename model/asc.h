// Reader of 3D Studio ASCII (.asc) model files into unObjet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace toupie {

// The longest model file read, in bytes. Real exports stay under 1 MiB; a file
// that goes on past this (a device, an endless pipe) is refused, not read for ever.
constexpr std::int64_t LONGUEUR_MAX_FICHIER = std::int64_t{64} << 20;

// The bound in force: LONGUEUR_MAX_FICHIER, lowered by tests only.
extern std::int64_t longueur_max_fichier;

enum class Lecture {
    ok,        // unObjet holds the file
    ouverture, // the file could not be opened; errno tells why
    refus,     // the file breaks a limit of the reader; the message tells which
};

// Reads the model file `nom` into unObjet: opened without blocking, refused
// unless it is a regular file. On failure returns the reason and
// writes a French message (NUL-terminated, at most `taille` bytes) into `message`.
Lecture lireASC(const char* nom, char* message, std::size_t taille);

// The same from an open stream; `nom` only names the file in messages.
Lecture lireASC(std::FILE* fichier, const char* nom, char* message, std::size_t taille);

// What a file that is not a regular one is, in words: "un tube", "un dossier"...
const char* nature_du_fichier(unsigned mode);

// What unObjet lacks to show anything, in French ("aucun sommet", "aucune
// face"), or nullptr. The menu's files are shown empty; a file the user names is refused.
const char* manque_a_l_objet();

// Reads `nom` into unObjet; on any failure reports it on stderr and ends the
// program with status -2.
void loadASC(const char* nom);

} // namespace toupie
