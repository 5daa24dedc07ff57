// The object menu's input: the " %i" reading of an answer and the discard of
// what is left of a line before the menu is shown again.
#pragma once

#include <cstdint>
#include <cstdio>

namespace toupie {

enum class Saisie {
    nombre, // a number was read and stored
    rien,   // no digit where the number must begin: nothing stored
    fin,    // the input ended (or failed) before any number
};

// Reads like fscanf(f, " %i", valeur): white space skipped across lines, an
// optional sign, then hexadecimal after 0x or 0X, octal after 0, decimal
// otherwise; the first character that cannot continue the number stays in `f`.
// A number beyond 16 bits saturates, so it can never wrap onto a valid answer.
Saisie lit_entier(std::FILE* f, std::int16_t* valeur);

// What the previous answer left in `f`: a terminal's line, already buffered,
// is dropped whole; from a pipe or a file, the rest of the line through its '\n'.
void jette_reste(std::FILE* f);

// Before the first read of `f`: when it is a terminal, a buffer that takes a
// whole line in one read, so that jette_reste drops a long line's rest too.
void tampon_de_ligne(std::FILE* f);

// The file name of a menu answer from 1 to 6, nullptr for any other.
const char* nom_objet(std::int16_t choix);

} // namespace toupie
