#include "app/saisie.h"

#include <stdio_ext.h>
#include <unistd.h>

namespace toupie {

namespace {

bool blanc(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int valeur_chiffre(int c) { // 99 for a character that is no digit in any base
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

constexpr std::int32_t PLAFOND = 0x10000; // past every 16-bit value: kept there

} // namespace

Saisie lit_entier(std::FILE* f, std::int16_t* valeur) {
    if (std::feof(f) || std::ferror(f)) return Saisie::fin;
    int c;
    do {
        c = std::getc(f);
    } while (blanc(c));
    if (c == EOF) return Saisie::fin;

    bool negatif = false;
    if (c == '+' || c == '-') {
        negatif = c == '-';
        c = std::getc(f);
    }
    int base = 10;
    bool chiffre = false;
    std::int32_t v = 0;
    if (c == '0') {
        chiffre = true;
        c = std::getc(f);
        if (c == 'x' || c == 'X') {
            base = 16;
            c = std::getc(f);
        } else {
            base = 8;
        }
    }
    for (int d; c != EOF && (d = valeur_chiffre(c)) < base; c = std::getc(f)) {
        chiffre = true;
        v = v * base + d;
        if (v > PLAFOND) v = PLAFOND;
    }
    if (c != EOF) std::ungetc(c, f);
    if (!chiffre) return c == EOF ? Saisie::fin : Saisie::rien;

    if (negatif) v = -v;
    if (v > INT16_MAX) v = INT16_MAX;
    if (v < INT16_MIN) v = INT16_MIN;
    *valeur = static_cast<std::int16_t>(v);
    return Saisie::nombre;
}

void jette_reste(std::FILE* f) {
    if (isatty(fileno(f))) {
        // The terminal delivers a line at a time: what is buffered is the rest
        // of that line; keys not yet delivered are not touched.
        __fpurge(f);
        return;
    }
    int c;
    do {
        c = std::getc(f);
    } while (c != '\n' && c != EOF);
}

void tampon_de_ligne(std::FILE* f) {
    // A terminal in line mode delivers at most 4096 bytes a read, one line;
    // the buffer chosen for it by default holds only 1024.
    static char tampon[8192];
    if (isatty(fileno(f))) std::setvbuf(f, tampon, _IOFBF, sizeof tampon);
}

const char* nom_objet(std::int16_t choix) {
    static const char* const noms[] = {"cube.asc",   "torus.asc",  "cylindre.asc",
                                       "teapot.asc", "sphere.asc", "spindle.asc"};
    if (choix < 1 || choix > 6) return nullptr;
    return noms[choix - 1];
}

} // namespace toupie
