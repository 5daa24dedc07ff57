// The terminal picture's encoders, seen from the transport (image_terminal.cpp)
// through one interface: half blocks, sixel and kitty graphics each lay the
// picture out for the terminal's size, compose a frame, learn whether the
// terminal took it, and erase what they leave in its memory. The transport
// owns the terminal's facts (`Terminal`) and calls the encoder of its layout
// without knowing which it is.
#pragma once

#include <cstdint>
#include <string>

#include "platform/affichage.h"
#include "platform/terminal/requete_terminal.h"

namespace toupie::plateforme {

// What the terminal is and draws, held by the transport alone: set at its
// opening and at each layout, only read by the encoders.
struct Terminal {
    Codage codage = Codage::demi_blocs;       // what it draws best, as it said at the start
    int lignes = -1, colonnes = -1;           // its size in cells; -1 before the first layout
    int x_pixels = -1, y_pixels = -1;         // the same in pixels, as the kernel has it
    int cellule_l = 0, cellule_h = 0;         // a cell in pixels; 0: not known
    bool vraies_couleurs = false;             // 24-bit colour; else the 256 colours
    bool demi = true;                         // U+2580 can be sent; else blanks only
    bool bce = true;                          // it erases in the background colour in force
    int sixel_largeur = 0, sixel_hauteur = 0; // the largest sixel it draws; 0: not said
};

// What `compose` returns when the terminal already shows this picture: nothing to send.
constexpr long long DEJA_MONTREE = -1;

struct Codeur {
    Codage codage;
    // Lays the picture out for the terminal as it is now; false when this
    // encoder cannot show it there (cells of unknown size, no room).
    bool (*dispose)(const Terminal& t);
    // Appends the frame (all of it with `tout`, after the screen is cleared to
    // the border's colour). Returns the bytes of a naive repaint of it, for
    // the benchmark, or DEJA_MONTREE.
    long long (*compose)(const Terminal& t, std::string& trame, const unsigned char* image,
                         const Palette& palette, bool tout);
    // The frame composed last went out, at least in part; or none of it did:
    // all is as if it was never composed.
    void (*prise)();
    void (*refusee)();
    // Appends what deletes the picture from the terminal's memory (nothing
    // for an encoder whose picture is only text or cells).
    void (*efface)(std::string& trame);
};

extern const Codeur codeur_demi_blocs; // demi_blocs.cpp
extern const Codeur codeur_sixel;      // image_pixels.cpp
extern const Codeur codeur_kitty;      // image_pixels.cpp

} // namespace toupie::plateforme
