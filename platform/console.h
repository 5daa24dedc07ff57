// What the pieces of the platform layer share. Not for the rest of the program.
#pragma once

#include <cstdint>

namespace toupie::plateforme {

// Console (terminal.cpp): the terminal's settings, its screens, the keyboard.
void console_mode_texte();              // mode 03h's half: clear, cursor home, own colours
void console_ecran_graphique(bool oui); // alternate screen and hidden cursor, or back;
                                        // undone on every way out of the program
bool console_touche_en_attente();       // a byte waits on descriptor 0 (or it is at its end)
bool console_reprise();                 // true once after each resume from a stop (Ctrl-Z,
                                        // then fg): the terminal picture must be redrawn whole

// Picture (affichage.cpp): the window, the terminal picture or none.
void affichage_ouvre();  // at mode 13h
void affichage_ferme();  // at every mode set and at exit
bool affichage_touche(); // a key pressed in the window, or the window closed
std::uint8_t affichage_statut(); // input status register 1, with the retrace bit

// Colour registers (vga.cpp): back to the standard 256 colours of mode 13h.
void dac_standard();

} // namespace toupie::plateforme
