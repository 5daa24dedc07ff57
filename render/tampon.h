// Frame buffers and palette.
#pragma once

#include <cstdint>

namespace toupie {

constexpr int TAILLE_TAMPON = 64000;

extern char* ecran;   // the display's graphics memory
extern char* virtuel; // the off-screen buffer, obtained before main

void hline(std::int16_t x1, std::int16_t x2, std::int16_t y, unsigned char coul);
void setpal(unsigned char col, unsigned char r, unsigned char g, unsigned char b);
void preparepal();
void efface_virtuel();
void affiche_virtuel();
void libere_virtuel(); // the release on the normal exit path

} // namespace toupie
