// What a platform provides to the emulated PC and to the program: this and
// nothing else. One room of platform/ per platform defines all of it
// (platform/linux/: console.cpp, afficheurs.cpp, installation.cpp; the page,
// platform/web/: the same files); the core and the program only call it.
//
//   console_mode_texte         mode 03h's half: the console cleared, in its own colours
//   console_touche_en_attente  kbhit: a key waits (or the input is at its end)
//   console_getch              getch: one key, without echo, waiting for it
//   console_ecrit              the program's text to stdout or stderr, the write bounded
//   horloge_systeme            the clock the retrace runs on, and its sleep
//   afficheurs_du_programme    the displays tried at mode 13h, in order
//   prepare_afficheurs         those made ready while the program waits before mode 13h
//   dossier_modeles            where the six models that come with the program are
//
// What a platform undoes at the end goes on the core's exit list (fin.h), so
// that all of it runs in one order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/affichage.h"
#include "platform/retrace.h"

namespace toupie::plateforme {

// The console: the terminal's settings and screens, the keyboard. Whatever the
// program does to them is undone on every way out of it.
void console_mode_texte();
bool console_touche_en_attente();
std::int16_t console_getch(); // a byte of the keyboard, 0 at the end of the input
// `texte` to `flux` (stdout or stderr): to a terminal past stdio, after what
// it holds, within a bound (false when the terminal did not take it all);
// elsewhere through stdio, whose errors are the stream's.
bool console_ecrit(std::FILE* flux, std::string_view texte);

// The platform's monotonic clock and sleep (retrace.h's `horloge` at the start).
extern const Horloge horloge_systeme;

// The displays of the program, in the order they are tried at mode 13h, ended
// by a null pointer: the last one should always open.
extern const Afficheur* const afficheurs_du_programme[];
// Called while the program waits before mode 13h (at the statistics screen):
// a display that takes long to make ready (the window's libraries) is made
// ready then, so that its picture comes as soon as the mode is set.
void prepare_afficheurs();

// The folder of the six models that come with the program; empty when
// unknown, or refused (another user could change it: said once on the error
// stream). For an installed program, beside it in the tree it was installed
// with, found from the executable itself (so that a tree moved elsewhere
// still works); for the program of a build tree (known by the marker file
// beside it), the source tree's. Nothing from outside (environment,
// arguments) takes part in the path.
std::string dossier_modeles();

} // namespace toupie::plateforme
