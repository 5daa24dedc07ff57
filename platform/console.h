// The console of the emulated PC: the terminal's settings and screens, the
// keyboard and the clock. One file per platform provides it (console.cpp on
// Linux); the core and the displays only call it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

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
bool console_redimensionne();           // true once after each SIGWINCH: the terminal's size
                                        // or its cells' (a font zoom) may have changed

// At the end, a terminal that takes no output (Ctrl-S, a stalled link) is
// waited for this long at most: it is then given up, and still given back.
constexpr int DELAI_RENDU_MS = 200;
// What the picture leaves in the terminal's memory, deleted by `sequence`
// (at most 64 bytes; empty: nothing): written on every way out before the
// terminal is given back, signals included.
void console_a_effacer(std::string_view sequence);
// The terminal of `fd` took nothing within DELAI_RENDU_MS at the end: what
// waits in its queue (a cut picture) is dropped, its output resumed, and what
// ends a cut string (CAN, ST) sent; the writes of the end wait no more.
void console_abandonne(int fd);
// `texte` to `flux` (stdout or stderr): to a terminal past stdio, after what
// it holds, within the bound (false when the terminal did not take it all);
// elsewhere through stdio, whose errors are the stream's.
bool console_ecrit(std::FILE* flux, std::string_view texte);

} // namespace toupie::plateforme
