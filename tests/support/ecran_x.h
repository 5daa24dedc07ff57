// Programs on a virtual X server, seen as the user sees them: screenshots of
// the root window (xwd), the windows' places and keys typed (xdotool).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace toupie::test {

class Dossier;

// A virtual X server for one test, stopped however the test ends.
struct ServeurX {
    explicit ServeurX(const char* taille); // "640x480": a screen of 24-bit colour
    ~ServeurX();
    ServeurX(const ServeurX&) = delete;
    ServeurX& operator=(const ServeurX&) = delete;
    std::string display; // empty when none could be started
    pid_t pid = -1;
};

struct Capture {
    int largeur = 0, hauteur = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * largeur + x];
    }
};

// The root window of `display`, through a file in `d`.
std::optional<Capture> capture(const std::string& display, const Dossier& d);

struct Boite {
    int x0 = 0, y0 = 0, largeur = 0, hauteur = 0;
};

// What is not white within `f`: a picture on a terminal with a white background.
Boite boite(const Capture& c, const Boite& f);
// The smallest box around the pixels of `f` whose colour `garde` takes.
Boite boite_si(const Capture& c, const Boite& f, bool (*garde)(std::uint32_t));

// A program on the display (a terminal and what it runs), killed with its
// process group at destruction.
class TerminalX {
  public:
    TerminalX(const std::string& display, const std::vector<std::string>& argv,
              const std::vector<std::string>& env);
    ~TerminalX();
    TerminalX(const TerminalX&) = delete;
    TerminalX& operator=(const TerminalX&) = delete;

  private:
    pid_t pid_ = -1;
};

bool xdotool(const std::string& display, const std::string& args); // false after 20 s
// Keys to the window of class `classe` (the only one on the display).
bool tape(const std::string& display, const std::string& classe, const std::string& quoi);
// The window's place on the screen, less its X border.
std::optional<Boite> fenetre(const std::string& display, const std::string& classe);
bool outil(const char* nom); // a program found in PATH

} // namespace toupie::test
