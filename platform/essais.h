// Hooks of the display for tests and benchmarks: not for the program.
#pragma once

#include <cstdint>

namespace toupie::plateforme {

struct Compteurs {
    std::uint64_t retraces; // retraces observed: each lets one frame through
    std::uint64_t images;   // pictures shown
};
Compteurs compteurs();

// Called with video memory at each picture shown.
extern void (*temoin_image)(const char* image);

} // namespace toupie::plateforme
