// The second half of the program: the object spins in mode 13h, one degree a
// frame, until a key waits; then back to text mode.
#pragma once

#include <cstdint>

namespace toupie {

// Runs from the first frame at `angle` to the return to mode 03h. The key
// that ends the loop is left unread.
void animation(std::int16_t angle);

} // namespace toupie
