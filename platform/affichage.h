// The picture of the emulated VGA: at each retrace, video memory is shown
// through the colour registers by the first display that opened at mode 13h:
// a window, the terminal, or none at all.
#pragma once

#include <cstdint>
#include <vector>

namespace toupie::plateforme {

using Palette = std::uint8_t[256][3]; // 6-bit red, green, blue

struct Sortie {
    const char* nom;
    bool (*ouvre)();
    // Shows one picture; false when it was skipped (the display could not take it).
    bool (*montre)(const char* image, const Palette& palette);
    bool (*touche)(); // a key or a close since the opening; nullptr: the display has none
    void (*ferme)();
};

extern const Sortie sortie_fenetre;  // affichage_fenetre.cpp
extern const Sortie sortie_terminal; // affichage_terminal.cpp
extern const Sortie sortie_aucune;   // the same pace, no picture

// Tried in this order at mode 13h, up to the null pointer. Tests may change it;
// the last one should always open.
extern const Sortie* const* ordre_sorties;

const Sortie* sortie_active(); // nullptr outside mode 13h

// 8-bit value of a 6-bit colour register component, as a VGA monitor shows it.
constexpr std::uint8_t composante_8(std::uint8_t c6) {
    return static_cast<std::uint8_t>(((c6 & 0x3F) * 255 + 31) / 63);
}

// Figures for the benchmark.
struct Compteurs {
    std::uint64_t retraces;     // retraces observed: each lets one frame through
    std::uint64_t images;       // pictures shown
    std::uint64_t octets;       // bytes written to the terminal
    std::uint64_t octets_naifs; // the same pictures repainted whole, each cell with its colours
    std::uint64_t images_texte; // pictures the terminal took, for the two above
};
Compteurs compteurs();

// Called with video memory at each picture shown (for the benchmark).
extern void (*temoin_image)(const char* image);

// The terminal picture goes to the terminal of this descriptor (standard
// output; tests give a pseudo-terminal).
extern int terminal_descripteur;
Compteurs compteurs_terminal(); // octets, octets_naifs and images_texte only

// The window, for tests: the last picture drawn again and read back before it
// is shown, 0xAARRGGBB, row after row of the renderer's output.
bool fenetre_capture(std::vector<std::uint32_t>& pixels, int& largeur, int& hauteur);
void* fenetre_sdl(); // the SDL_Window, or nullptr

} // namespace toupie::plateforme
