// The monotonic clock, in nanoseconds: one clock_gettime, so async-signal-safe.
#pragma once

#include <time.h>

#include <cstdint>

namespace toupie::plateforme {

using Nanosecondes = std::int64_t;

inline Nanosecondes monotone() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<Nanosecondes>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

inline std::int64_t monotone_ms() {
    return monotone() / 1'000'000;
}

} // namespace toupie::plateforme
