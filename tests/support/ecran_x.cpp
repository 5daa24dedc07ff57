/*
 * Runs programs on a virtual X display and measures what they draw. A ServeurX owns the server
 * process, and its display string is what ties the rest together: TerminalX starts a program on
 * it, the xdotool helpers send it input, and the capture reads its root window back. The capture
 * turns an xwd dump into 0xRRGGBB pixels, which the box functions then search inside a rectangle
 * such as the one fenetre reports. Both classes end their process in the destructor, while the
 * helpers report failure as false or an empty optional.
 */
#include "tests/support/ecran_x.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/terminal.h"
#include "tests/support/xvfb.h"

namespace toupie::test {

namespace {

// Reads four bytes, highest first: 00 00 01 40 gives 320. The casts to uint8_t stop a signed char
// from spreading its sign bit over the upper bytes. Nothing checks i here, so callers must know
// that i + 3 lies inside s.
std::uint32_t gros(const std::string& s, std::size_t i) {
    return std::uint32_t(std::uint8_t(s[i])) << 24 | std::uint32_t(std::uint8_t(s[i + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[i + 2])) << 8 | std::uint8_t(s[i + 3]);
}

} // namespace

ServeurX::ServeurX(const char* taille) {
    // The appended x24 is the depth: "800x600" becomes "800x600x24".
    const Xvfb x = lance_xvfb({"-screen", "0", std::string(taille) + "x24"});
    display = x.display;
    pid = x.pid;
}

ServeurX::~ServeurX() {
    Xvfb x{pid, display};
    arrete_xvfb(x);
}

// The root window through xwd: its header (big-endian words), then 32-bit pixels.
std::optional<Capture> capture(const std::string& display, const Dossier& d) {
    const std::string f = d.chemin() + "/ecran.xwd";
    const std::string cmd = "DISPLAY=" + display + " xwd -root -silent > " + f;
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    const std::string s = test::lit_fichier(f);
    // The header fields below are read up to byte 79, so a shorter dump has to be turned away
    // first.
    if (s.size() < 100) return std::nullopt;
    const std::uint32_t entete = gros(s, 0), largeur = gros(s, 16), hauteur = gros(s, 20),
                        ordre = gros(s, 28), bits = gros(s, 44), ligne = gros(s, 48),
                        couleurs = gros(s, 76);
    const std::uint32_t octets = bits / 8; // a pixel: 24-bit pixmaps are packed
    if ((bits != 24 && bits != 32) || ligne < octets * largeur) return std::nullopt;
    // Pixels start after the header and the colour table, whose entries take 12 bytes each.
    const std::size_t debut = entete + couleurs * 12;
    if (s.size() < debut + std::size_t(ligne) * hauteur) return std::nullopt;
    Capture c;
    c.largeur = static_cast<int>(largeur);
    c.hauteur = static_cast<int>(hauteur);
    c.pixels.resize(std::size_t(largeur) * hauteur);
    for (std::uint32_t y = 0; y < hauteur; ++y)
        for (std::uint32_t x = 0; x < largeur; ++x) {
            // Rows are stepped by their length in bytes, which may include padding beyond largeur
            // pixels.
            const std::size_t i = debut + std::size_t(y) * ligne + octets * x;
            std::uint32_t v;
            if (ordre == 0) {
                v = std::uint32_t(std::uint8_t(s[i])) | std::uint32_t(std::uint8_t(s[i + 1])) << 8 |
                    std::uint32_t(std::uint8_t(s[i + 2])) << 16;
            } else {
                // With the high byte first, the colour is in the last three bytes of the pixel: j
                // is i + 1 for 32 bits, skipping the unused byte, and i itself for 24.
                const std::size_t j = i + octets - 3;
                v = std::uint32_t(std::uint8_t(s[j])) << 16 |
                    std::uint32_t(std::uint8_t(s[j + 1])) << 8 | std::uint8_t(s[j + 2]);
            }
            c.pixels[std::size_t(y) * largeur + x] = v;
        }
    return c;
}

// The picture: what is not the terminal's background (white here) in the window.
Boite boite(const Capture& c, const Boite& f) {
    return boite_si(c, f, [](std::uint32_t p) { return p != 0xFFFFFF; });
}

// The smallest box around the pixels that garde accepts within f, in screen coordinates. Matches
// from column 10 to column 14 give x0 = 10 and a width of 5. With no match x1 stays at -1 and a
// default Boite is returned.
Boite boite_si(const Capture& c, const Boite& f, bool (*garde)(std::uint32_t)) {
    int x0 = c.largeur, y0 = c.hauteur, x1 = -1, y1 = -1;
    for (int y = f.y0; y < std::min(c.hauteur, f.y0 + f.hauteur); ++y)
        for (int x = f.x0; x < std::min(c.largeur, f.x0 + f.largeur); ++x)
            if (garde(c.at(x, y))) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

TerminalX::TerminalX(const std::string& display, const std::vector<std::string>& argv,
                     const std::vector<std::string>& env) {
    pid_ = fork();
    if (pid_ == 0) {
        // The child leads its own process group, so that the destructor's kill also reaches the
        // processes it started in that group.
        setpgid(0, 0);
        const int nul = open("/dev/null", O_RDWR);
        dup2(nul, STDIN_FILENO);
        dup2(nul, STDOUT_FILENO);
        dup2(nul, STDERR_FILENO);
        // Nothing of the caller's display, locale or multiplexer reaches the
        // terminal or what it runs: a case gives what it needs in `env`.
        for (const char* v : {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "COLORTERM", "TMUX", "STY",
                              "LANG", "LC_ALL", "LC_CTYPE"})
            unsetenv(v);
        setenv("DISPLAY", display.c_str(), 1);
        // Applied last, so an entry of env can replace DISPLAY or restore a variable removed
        // above. putenv keeps the pointer it is given, hence the copy.
        for (const auto& e : env)
            putenv(strdup(e.c_str()));
        std::vector<char*> a;
        for (const auto& s : argv)
            a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        execvp(a[0], a.data());
        // Reached only if execvp fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test program.
        _exit(127);
    }
}

TerminalX::~TerminalX() {
    // After a failed fork pid_ is -1, and negating it would aim the signal at process 1.
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// True only if xdotool itself succeeds: a timeout gives a non-zero status too. args goes through
// the shell, so quoting is up to the caller.
bool xdotool(const std::string& display, const std::string& args) {
    // Bounded: a window that never comes must not hold the test up.
    const std::string cmd =
        "DISPLAY=" + display + " timeout 20 xdotool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Keys to the terminal's window (the only one on the display).
bool tape(const std::string& display, const std::string& classe, const std::string& quoi) {
    // The search waits for the window and the focus is awaited before typing, so early keys are
    // not lost. quoi sits between single quotes and must not contain one.
    return xdotool(display, "search --sync --onlyvisible --class " + classe +
                                " windowfocus --sync type --delay 20 '" + quoi + "'");
}

// The terminal's window on the screen.
std::optional<Boite> fenetre(const std::string& display, const std::string& classe) {
    // Less its X border, as xwininfo tells it, which may be drawn within
    // (xterm's text widget has one); a window without one (kitty's) has its
    // picture up to its edges.
    const std::string cmd = "DISPLAY=" + display + " xwininfo -id \"$(DISPLAY=" + display +
                            " xdotool search --onlyvisible --class " + classe +
                            " 2>/dev/null | head -n 1)\" 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr) return std::nullopt;
    Boite b;
    int bord = 0;
    char ligne[256];
    // One bit for each field found; 1 + 2 + 4 + 8 + 16 = 31 means that all five were read.
    int trouve = 0;
    while (std::fgets(ligne, sizeof ligne, f) != nullptr) {
        int v = 0;
        if (std::sscanf(ligne, " Absolute upper-left X: %d", &v) == 1) b.x0 = v, trouve |= 1;
        if (std::sscanf(ligne, " Absolute upper-left Y: %d", &v) == 1) b.y0 = v, trouve |= 2;
        if (std::sscanf(ligne, " Width: %d", &v) == 1) b.largeur = v, trouve |= 4;
        if (std::sscanf(ligne, " Height: %d", &v) == 1) b.hauteur = v, trouve |= 8;
        if (std::sscanf(ligne, " Border width: %d", &v) == 1) bord = v, trouve |= 16;
    }
    pclose(f);
    if (trouve != 31) return std::nullopt;
    // The border comes off both sides: X 10, width 500 and border 2 give x0 = 12 and width 496.
    return Boite{b.x0 + bord, b.y0 + bord, b.largeur - 2 * bord, b.hauteur - 2 * bord};
}

bool outil(const char* nom) {
    const std::string cmd = std::string("command -v ") + nom + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

} // namespace toupie::test
