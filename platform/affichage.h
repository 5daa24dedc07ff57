// The picture of the emulated VGA: at each retrace, video memory is shown
// through the colour registers by the first display that opens at mode 13h.
// The displays are not known here: the program gives the order to try them in.
#pragma once

#include <cstdint>

namespace toupie::plateforme {

using Palette = std::uint8_t[256][3]; // 6-bit red, green, blue

struct Afficheur {
    const char* nom;
    bool (*ouvre)();
    // Shows one picture; false when it was skipped (the display could not take it).
    bool (*montre)(const char* image, const Palette& palette);
    bool (*touche)(); // a key or a close since the opening; nullptr: the display has none
    void (*ferme)();
};

extern const Afficheur afficheur_aucun; // the same pace, no picture

// Tried in this order at mode 13h, up to the null pointer; the last one should
// always open. At the start: no picture at all.
extern const Afficheur* const* ordre_afficheurs;

const Afficheur* afficheur_actif(); // nullptr outside mode 13h

// The core's side (vga.cpp): the mode sets, the key of a window, the status reads.
void affichage_ouvre();  // at mode 13h
void affichage_ferme();  // at every mode set and at exit
bool affichage_touche(); // a key pressed in the window, or the window closed
// One read of the status register: true when it observes a retrace, at
// which the picture of `memoire` through `palette` is shown.
bool affichage_retrace(const char* memoire, const Palette& palette);

// 8-bit value of a 6-bit colour register component, as the VGA's DAC gives
// it: the 6 bits, then their top 2 again, so that 63 is 255.
constexpr std::uint8_t composante_8(std::uint8_t c6) {
    c6 &= 0x3F;
    return static_cast<std::uint8_t>(c6 << 2 | c6 >> 4);
}

} // namespace toupie::plateforme
