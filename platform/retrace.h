// The vertical retrace of the emulated VGA: 70.086 times a second, as the
// 320x200 mode's timing gives it (25.175 MHz dot clock, 8 dots a character
// clock, 100 character clocks a line, 449 lines a frame).
//
// A retrace is an event, not a span of time: the first status read at or
// after its start sees it and uses it up, so each retrace lets exactly one
// frame through however fast the frames are drawn. A read that finds one
// begun and not yet seen sees it at once (a late frame is copied without
// waiting); several missed ones count as one, so a clock that jumps ahead (a
// stop with Ctrl-Z, then fg) lets one frame through, not a burst. A read with
// none due sleeps until the next instead of letting the caller spin; a clock
// that goes back starts the timing over instead of making that sleep long.
#pragma once

#include <cstdint>

#include "platform/monotone.h"

namespace toupie::plateforme {

// The clock the retrace runs on. Tests put a fake one in its place.
struct Horloge {
    Nanosecondes (*maintenant)();       // monotonic
    void (*dort_jusqu_a)(Nanosecondes); // absolute; may wake early (a signal)
};
extern Horloge horloge; // at the start, the platform's own (horloge_systeme, console.h)

// While a retrace is waited for, the display may use the time (the rest of a
// picture held for a slow terminal goes out as soon as the terminal takes
// it). It returns by `echeance`, on `horloge`, at the latest. nullptr: none.
extern void (*en_attendant)(Nanosecondes echeance);

// One frame of the display lasts 8 * 100 * 449 / 25 175 000 s, that is
// 14 368 000 000 / 1007 ns (about 14.268 ms).
constexpr Nanosecondes PERIODE_NUMERATEUR = 14'368'000'000;
constexpr Nanosecondes PERIODE_DENOMINATEUR = 1007;

// Start of retrace `k` (k >= 0) counted from the origin, rounded up to the ns.
Nanosecondes debut_retrace(std::int64_t k);
// The last retrace begun at `t` ns from the origin (t >= 0).
std::int64_t retrace_a(Nanosecondes t);

// The timing starts over: retrace 0 begins now.
void retrace_depart();

// One status read: true when it observes a retrace (and uses it up).
bool retrace_observe();

// Retraces observed since the start of the program.
std::uint64_t retraces_observees();

} // namespace toupie::plateforme
