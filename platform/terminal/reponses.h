// The terminal's replies to our queries come on the same input as the keys:
// they are told apart here, replies to the terminal picture, keys kept for
// kbhit and getch in the order typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace toupie::plateforme {

// Length of the reply at the start of `octets`; 0 when its first byte is a
// key; -1 when it may be the start of a reply not all read yet.
int longueur_reponse(std::string_view octets);

// Longer is no reply of ours: what waits for the rest of a reply is at most this and a byte.
constexpr std::size_t LONGUEUR_REPONSE_MAX = 4096;

// A reply begun but not finished after this long was keys after all (Escape).
constexpr std::int64_t DELAI_REPONSE_MS = 200;

struct Tri {
    std::string lus;               // read, not sorted yet
    std::int64_t arrivee_ms = 0;   // when `lus` last grew
    std::string touches;           // keys, in the order typed
    bool fin_des_reponses = false; // the answer to CSI c came: no reply is expected after it
};

// Sorts what was read: each whole reply to `recue`, keys to `t.touches`; a
// reply not complete yet stays in `t.lus`, until DELAI_REPONSE_MS after the
// last read.
void trie(Tri& t, std::int64_t maintenant_ms, void (*recue)(std::string_view reponse));

// The replies are looked for on `fd` from now until the answer to CSI c.
void reponses_attendues(int fd, void (*recue)(std::string_view reponse));
bool reponses_sur(int fd); // replies are looked for on `fd`
void reponses_oublie();    // no more: the keys read stay
// Reads what the input has, waiting at most `attente_ms` (-1: forever) for
// something to come, and sorts it.
void reponses_lit(int attente_ms);
// A key was read (or the input is at its end): reponses_getch has it.
bool reponses_touche();
int reponses_getch(); // the next key's byte; -1 when none was read; 0 at the end of the input

} // namespace toupie::plateforme
