// What the terminal picture asks of the console of its platform, beyond the
// contract (platform/console.h): the console gives it the terminal it runs
// in, and undoes on every way out of the program, signals included, what the
// picture did to it. Provided by platform/linux/console.cpp; the page has no
// terminal picture.
#pragma once

#include <string_view>

namespace toupie::plateforme {

// The alternate screen with the cursor hidden, or back to the main screen.
void console_ecran_graphique(bool oui);
// The keyboard in its mode (no echo, no line), so that the terminal's replies
// are read unseen; false: no terminal on the keyboard's input.
bool console_entree_brute();
// The terminal of `fd` takes escape sequences: asked now, of TERM and terminfo.
bool terminal_a_sequences(int fd);
// True once after each resume from a stop (Ctrl-Z, then fg): a picture must
// be drawn again whole.
bool console_reprise();
// True once after each SIGWINCH: the terminal's size, or its cells' (a font
// zoom), may have changed.
bool console_redimensionne();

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

} // namespace toupie::plateforme
