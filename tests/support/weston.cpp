/*
 * Runs one weston process for the lifetime of an object, with an Xvfb server beneath it unless the
 * headless back end is asked for. Both constructors hand over to one launch routine, which starts
 * the X server, binds a notification socket, forks weston and waits for its ready message. A
 * failure leaves a text in raison_, which is what makes pret() false. The destructor ends weston
 * first and then its X server.
 */
#include "tests/support/weston.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace toupie::test {

namespace {
constexpr const char* WESTON = "/usr/bin/weston";
constexpr const char* PRISE = "wayland-toupie";
constexpr int MARGE = 64; // the X server's pixels beyond the output, right and below
} // namespace

Weston::Weston(bool sans_ecran) {
    lance(sans_ecran, 0, 0, "");
}

Weston::Weston(int largeur, int hauteur, const std::string& ini) {
    lance(false, largeur, hauteur, ini);
}

void Weston::lance(bool sans_ecran, int largeur, int hauteur, const std::string& ini) {
    if (access(WESTON, X_OK) != 0) {
        raison_ = "no weston here";
        return;
    }
    const std::string ecran = largeur > 0 ? std::to_string(largeur + MARGE) + "x" +
                                                std::to_string(hauteur + MARGE) + "x24"
                                          : "1280x1024x24"; // around its own 1024x640
    // A requested 800 x 600 output gives an 864 x 664 screen at depth 24.
    if (!sans_ecran) x_ = lance_xvfb({"-screen", "0", ecran, "-noreset"});
    if (!sans_ecran && x_.display.empty()) {
        raison_ = "no Xvfb here";
        return;
    }
    const std::string config = ini.empty() ? "" : dossier_.ecrit("weston.ini", ini);
    // Ready when it says so, as to systemd: on a datagram socket of ours.
    const std::string avis = dossier_.chemin() + "/avis";
    const int ecoute = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The path needs room for its terminating zero too, so a length equal to the array's size is
    // already refused.
    if (avis.size() >= sizeof a.sun_path) {
        raison_ = "temporary folder's path too long";
        close(ecoute);
        return;
    }
    std::memcpy(a.sun_path, avis.c_str(), avis.size() + 1);
    // Bound before the fork, so the socket exists by the time weston sends its notice.
    if (bind(ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        raison_ = "no socket for weston's notice";
        close(ecoute);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // not left behind by a test that dies
        std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dossier_.chemin(),
                                        "DISPLAY=" + x_.display, "NOTIFY_SOCKET=" + avis,
                                        "PATH=/usr/bin:/bin"};
        std::vector<std::string> args = {"weston",
                                         sans_ecran ? "--backend=headless-backend.so"
                                                    : "--backend=x11-backend.so",
                                         "--socket=" + std::string(PRISE),
                                         "--idle-time=0",
                                         "--modules=systemd-notify.so",
                                         "--log=" + dossier_.chemin() + "/weston.log"};
        args.push_back(ini.empty() ? "--no-config" : "--config=" + config);
        if (largeur > 0) {
            args.push_back("--width=" + std::to_string(largeur));
            args.push_back("--height=" + std::to_string(hauteur));
        }
        // These pointers lead into the strings of args and env, so neither vector may change from
        // here to execve.
        std::vector<char*> argv, envp;
        for (auto& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        const int nul = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            dup2(nul, fd);
        execve(WESTON, argv.data(), envp.data());
        // Reached only when execve fails; _exit leaves without running the exit handlers and
        // destructors copied from the test process.
        _exit(127);
    }
    std::string lu;
    // Messages are gathered until one holds READY=1, as others may come first. Each poll waits up
    // to 10 s afresh, and a timeout or an error ends the loop.
    for (pollfd p{ecoute, POLLIN, 0};
         pid_ > 0 && lu.find("READY=1") == std::string::npos && poll(&p, 1, 10'000) == 1;) {
        char b[512];
        const ssize_t n = recv(ecoute, b, sizeof b, 0);
        if (n > 0) lu.append(b, static_cast<std::size_t>(n));
    }
    close(ecoute);
    // After a timeout pid_ stays positive, so the destructor still stops the process.
    if (pid_ < 0 || lu.find("READY=1") == std::string::npos)
        raison_ = "weston did not start within 10 s (" + dossier_.chemin() + "/weston.log)";
}

Weston::~Weston() {
    if (pid_ > 0) {
        // Sent before SIGTERM, because a stopped process handles that signal only once it is
        // continued.
        kill(pid_, SIGCONT); // a test may have stopped it
        kill(pid_, SIGTERM);
        pid_t r = 0;
        // Up to 500 waits of 10 ms, about 5 s, before SIGKILL. A nonzero result, child reaped or
        // error, ends the wait early.
        for (int i = 0; i < 500 && (r = waitpid(pid_, nullptr, WNOHANG)) == 0; ++i)
            usleep(10'000);
        if (r == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Last, since weston's X11 back end is a client of this server.
    arrete_xvfb(x_);
}

std::map<std::string, std::optional<std::string>> Weston::environnement() const {
    // Under the sanitizers, leaks are not counted: SDL's Wayland back end,
    // libdecor and the EGL drivers (unloaded before the count, so not even
    // named) leave theirs at the end, out of our reach. The window's own code
    // is counted under X.
    return {{"XDG_RUNTIME_DIR", dossier_.chemin()},
            {"WAYLAND_DISPLAY", PRISE},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
}

} // namespace toupie::test
