// The picture in a window (SDL2, on X11 or Wayland).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/affichage.h"

namespace toupie::plateforme {

extern const Afficheur afficheur_fenetre;

// Asks, ahead of the window's opening, whether a display answers (at the
// module's loading, while the statistics are read); the window's opening
// takes the answer. Nothing when no desktop is announced.
void fenetre_prepare();

// For tests: the last picture drawn again and read back before it is shown,
// 0xAARRGGBB, row after row of the renderer's output.
bool fenetre_capture(std::vector<std::uint32_t>& pixels, int& largeur, int& hauteur);
void* fenetre_sdl(); // the SDL_Window, or nullptr

} // namespace toupie::plateforme
