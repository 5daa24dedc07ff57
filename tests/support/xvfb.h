// A virtual X server for the window tests, on a display number it picks itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace toupie::test {

struct Xvfb {
    pid_t pid = -1;
    std::string display; // ":N", empty when no server could be started
};

// Starts /usr/bin/Xvfb with `options` added (none is needed); empty display when
// Xvfb is not installed or did not start within 10 s.
Xvfb lance_xvfb(const std::vector<std::string>& options = {});
void arrete_xvfb(Xvfb& x);

} // namespace toupie::test
