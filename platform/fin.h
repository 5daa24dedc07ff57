// The exit list: what is undone on every normal way out of the program (the
// end of main, std::exit), each once, the last added first: the picture is
// closed before the console that shows it is given back. Signals take the
// console's own way, which the list does not need.
#pragma once

namespace toupie::plateforme {

// Adds `f` to the list; one already there keeps its place.
void fin_inscrit(void (*f)());

// The list is to run before whatever was registered with std::atexit until
// now (the objects of a module just loaded, destroyed at exit): a window is
// closed while its library still stands.
void fin_avant_le_reste();

} // namespace toupie::plateforme
