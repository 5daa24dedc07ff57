// The viewer's start, as a user meets it in a pseudo-terminal: the time from
// exec to the menu on the terminal, beside printf of the same text (the
// least any program takes to show it); and, under Xvfb, from the key at the
// statistics screen (pressed after 0.3 s, as a user reads them) to the
// window's first picture. Each figure is the median
// of 20 starts, taken 3 times over; the runs of the programs alternate, so
// that the machine's ups and downs fall on each alike.
//   bench_demarrage [toupie...]   the viewers to time (default: this build's)
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fenetres_x.h"
#include "tests/support/xvfb.h"

namespace {

constexpr int DEPARTS = 20;
constexpr int SERIES = 3;
constexpr double DELAI_S = 10;             // for anything to come, before the run is given up
constexpr useconds_t LECTURE_US = 300'000; // the statistics read before the key, as a user does
constexpr std::string_view MENU = "Veuillez choisir un objet:\n\n"
                                  "1- Cube\n2- Tore\n3- Cylindre\n4- Teapot\n5- Sphere\n6- "
                                  "Spindle\n\nChoix ->";

double maintenant() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double mediane(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One program in a fresh pseudo-terminal of 80x25, as a terminal starts it:
// in the models folder, with `display` (or none), a UTF-8 locale.
struct Lance {
    pid_t pid = -1;
    int maitre = -1;
    int esclave = -1; // kept open: what the program wrote stays readable after its end
    std::string lu;   // all it wrote

    Lance(const std::vector<std::string>& argv, const std::string& display) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (openpty(&maitre, &esclave, nullptr, nullptr, &ws) != 0) return;
        pid = fork();
        if (pid == 0) {
            setsid();
            ioctl(esclave, TIOCSCTTY, 0);
            for (int fd = 0; fd <= 2; ++fd)
                dup2(esclave, fd);
            close(esclave);
            close(maitre);
            if (chdir(TOUPIE_MODELS_DIR) != 0) _exit(126);
            clearenv();
            setenv("PATH", "/usr/bin:/bin", 1);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Lance() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (maitre >= 0) close(maitre);
        if (esclave >= 0) close(esclave);
    }
    Lance(const Lance&) = delete;
    Lance& operator=(const Lance&) = delete;

    // Reads until `texte` has come (true), or the time is out.
    bool attend(std::string_view texte) {
        const double fin = maintenant() + DELAI_S;
        while (lu.find(texte) == std::string::npos) {
            const double reste = fin - maintenant();
            if (reste <= 0) return false;
            pollfd p{maitre, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(reste * 1000) + 1) <= 0) continue;
            char tampon[4096];
            const ssize_t n = read(maitre, tampon, sizeof tampon);
            if (n <= 0) return false;
            lu.append(tampon, static_cast<std::size_t>(n));
        }
        return true;
    }
    void envoie(std::string_view s) const { (void)!write(maitre, s.data(), s.size()); }
};

// From the fork to the menu on the terminal, in seconds; negative on failure.
double jusqu_au_menu(const std::vector<std::string>& argv) {
    const double t0 = maintenant();
    Lance l(argv, "");
    // The pseudo-terminal turns each line feed into a carriage return and a line feed.
    if (!l.attend("Choix ->")) return -1;
    return maintenant() - t0;
}

// Whether the top-level window `f` shows something other than black at its centre.
bool peinte(xcb_connection_t* x, xcb_window_t f) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x, xcb_get_geometry(x, f), nullptr);
    if (g == nullptr) return false;
    const int w = std::min<int>(g->width, 64), h = std::min<int>(g->height, 64);
    const auto x0 = static_cast<std::int16_t>((g->width - w) / 2);
    const auto y0 = static_cast<std::int16_t>((g->height - h) / 2);
    std::free(g);
    xcb_get_image_reply_t* i = xcb_get_image_reply(
        x,
        xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, f, x0, y0, static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(h), ~0u),
        nullptr);
    if (i == nullptr) return false;
    const std::uint8_t* p = xcb_get_image_data(i);
    const int n = xcb_get_image_data_length(i);
    bool couleur = false;
    for (int k = 0; k < n && !couleur; k += 4)
        couleur = (p[k] | p[k + 1] | p[k + 2]) != 0;
    std::free(i);
    return couleur;
}

// From the key at the statistics screen to the window's first picture, in
// seconds; negative on failure.
double jusqu_a_la_fenetre(const std::string& toupie, const std::string& display,
                          xcb_connection_t* x) {
    Lance l({toupie}, display);
    if (!l.attend("Choix ->")) return -1;
    l.envoie("1\n");
    if (!l.attend("Appuyez sur <retour>")) return -1;
    usleep(LECTURE_US);
    const double t0 = maintenant();
    l.envoie("x");
    double t = -1;
    while (maintenant() - t0 < DELAI_S && t < 0) {
        for (const xcb_window_t f : toupie::test::fenetres_visibles(x)) {
            if (peinte(x, f)) t = maintenant() - t0;
        }
        if (t < 0) usleep(500); // the server has a window to draw: not flooded with questions
    }
    return t;
}

void ligne(const char* quoi, const std::vector<double>& medianes) {
    std::printf("  %-34s", quoi);
    for (const double m : medianes)
        std::printf(" %8.2f", m * 1000);
    std::printf("   median %.2f ms\n", mediane(medianes) * 1000);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> programmes;
    for (int i = 1; i < argc; ++i) {
        char* chemin = realpath(argv[i], nullptr); // started in the models folder
        if (chemin == nullptr) {
            std::fprintf(stderr, "bench_demarrage: no program %s\n", argv[i]);
            return 2;
        }
        programmes.emplace_back(chemin);
        std::free(chemin);
    }
    if (programmes.empty()) programmes.push_back(TOUPIE_BIN);
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> printf_menu = {"/usr/bin/printf", "%s", std::string(MENU)};
    std::printf("exec to the menu in a pseudo-terminal, ms (median of %d starts, %d times):\n",
                DEPARTS, SERIES);
    std::vector<std::vector<double>> menus(programmes.size() + 1);
    for (int s = 0; s < SERIES; ++s) {
        std::vector<std::vector<double>> t(programmes.size() + 1);
        for (int d = 0; d < DEPARTS; ++d) {
            t[0].push_back(jusqu_au_menu(printf_menu));
            for (std::size_t p = 0; p < programmes.size(); ++p)
                t[p + 1].push_back(jusqu_au_menu({programmes[p]}));
        }
        for (std::size_t p = 0; p < t.size(); ++p) {
            if (std::any_of(t[p].begin(), t[p].end(), [](double v) { return v < 0; })) {
                std::fprintf(stderr, "bench_demarrage: a start did not show the menu\n");
                return 1;
            }
            menus[p].push_back(mediane(t[p]));
        }
    }
    ligne("printf", menus[0]);
    for (std::size_t p = 0; p < programmes.size(); ++p) {
        ligne(programmes[p].c_str(), menus[p + 1]);
        std::printf("  %-34s %.2f times printf's\n", "", mediane(menus[p + 1]) / mediane(menus[0]));
    }

    toupie::test::Xvfb serveur = toupie::test::lance_xvfb({"-screen", "0", "1280x1024x24"});
    if (serveur.display.empty()) {
        std::printf("no Xvfb here: no window timed\n");
        return 0;
    }
    xcb_connection_t* x = xcb_connect(serveur.display.c_str(), nullptr);
    if (xcb_connection_has_error(x) != 0) {
        std::fprintf(stderr, "bench_demarrage: no connection to Xvfb\n");
        toupie::test::arrete_xvfb(serveur);
        return 1;
    }
    std::printf("key at the statistics to the window's first picture under Xvfb, ms:\n");
    std::vector<std::vector<double>> premieres(programmes.size());
    bool ok = true;
    for (int s = 0; s < SERIES && ok; ++s) {
        std::vector<std::vector<double>> t(programmes.size());
        for (int d = 0; d < DEPARTS && ok; ++d) {
            for (std::size_t p = 0; p < programmes.size(); ++p) {
                const double v = jusqu_a_la_fenetre(programmes[p], serveur.display, x);
                ok = ok && v >= 0;
                t[p].push_back(v);
                // The window gone before the next start.
                const double fin = maintenant() + DELAI_S;
                while (!toupie::test::fenetres_visibles(x).empty() && maintenant() < fin)
                    usleep(1000);
            }
        }
        for (std::size_t p = 0; p < t.size(); ++p)
            premieres[p].push_back(mediane(t[p]));
    }
    xcb_disconnect(x);
    toupie::test::arrete_xvfb(serveur);
    if (!ok) {
        std::fprintf(stderr, "bench_demarrage: a window showed no picture\n");
        return 1;
    }
    for (std::size_t p = 0; p < programmes.size(); ++p)
        ligne(programmes[p].c_str(), premieres[p]);
    return 0;
}
