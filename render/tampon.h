// Frame buffers and palette.
#pragma once

#include <cstdint>

#include "platform/vga.h"

namespace toupie {

constexpr int TAILLE_TAMPON = TAILLE_VGA; // the picture's 320 x 200 cells

extern char* ecran;   // the display's graphics memory
extern char* virtuel; // the off-screen buffer, obtained before main

// Fills columns x1 to x2 - 1 of row y; the part outside the 320x200 picture is
// left out, so any arguments are safe.
void hline(std::int16_t x1, std::int16_t x2, std::int16_t y, unsigned char coul);
void setpal(unsigned char col, unsigned char r, unsigned char g, unsigned char b);
void preparepal();
void efface_virtuel();
void affiche_virtuel();
void libere_virtuel(); // the release on the normal exit path

// The start-up check of the off-screen buffer: returns `bloc`, or, when the
// free store had no room (nullptr), says so on stderr and ends the program
// with EXIT_FAILURE.
char* exige_tampon(char* bloc);

} // namespace toupie
