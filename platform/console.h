// The console of the emulated PC: the terminal's settings and screens, the
// keyboard and the clock. One file per platform provides it (console.cpp on
// Linux); the core and the displays only call it.
#pragma once

#include <cstdint>

#include "platform/retrace.h"

namespace toupie::plateforme {

void console_mode_texte();              // mode 03h's half: clear, cursor home, own colours
void console_ecran_graphique(bool oui); // alternate screen and hidden cursor, or back;
                                        // undone on every way out of the program
bool console_touche_en_attente();       // a byte waits on the keyboard (or it is at its end)
bool console_entree_brute();            // the keyboard in its mode (no echo, no line), for
                                        // the terminal's replies; false: no terminal there
std::int16_t console_getch();           // one byte of the keyboard, without echo; waits
bool console_sequences();               // the terminal on descriptor 1 takes escape sequences
bool terminal_a_sequences(int fd);      // the same asked now, of any terminal: TERM, terminfo
bool console_reprise();                 // true once after each resume from a stop (Ctrl-Z,
                                        // then fg): a picture must be redrawn whole

} // namespace toupie::plateforme
