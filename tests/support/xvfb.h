// A virtual X server for the window tests, on a display number it picks itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace toupie::test {

struct Xvfb {
    pid_t pid = -1;
    std::string display; // ":N", empty when no server could be started
};

// Starts /usr/bin/Xvfb with `options` added (none is needed); empty display when
// Xvfb is not installed or did not start within 10 s.
Xvfb lance_xvfb(const std::vector<std::string>& options = {});
void arrete_xvfb(Xvfb& x);

// The windows at the top of the server's tree that are mapped: with no window
// manager, the programs' own windows as they show.
std::vector<std::uint32_t> fenetres_visibles(xcb_connection_t* x);

} // namespace toupie::test
