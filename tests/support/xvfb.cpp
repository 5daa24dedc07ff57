/*
 * Starts an X server as a child process and stops it again. The start blocks until the child
 * reports its display number or fails, and a failed start returns the same empty state that
 * stopping leaves behind.
 */
#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace toupie::test {

namespace {
constexpr const char* XVFB = "/usr/bin/Xvfb";
}

Xvfb lance_xvfb(const std::vector<std::string>& options) {
    Xvfb x;
    if (access(XVFB, X_OK) != 0) return x;
    // The server tells its display number on a pipe.
    int tube[2];
    if (pipe(tube) != 0) return x;
    x.pid = fork();
    if (x.pid == 0) {
        const int nul = open("/dev/null", O_RDWR);
        dup2(nul, STDIN_FILENO);
        dup2(nul, STDOUT_FILENO);
        dup2(nul, STDERR_FILENO);
        close(tube[0]);
        const std::string fd = std::to_string(tube[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(XVFB, argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // With the parent's write end closed, a child that dies gives end of file at once instead of a
    // 10 s wait.
    close(tube[1]);
    if (x.pid < 0) {
        close(tube[0]);
        return x;
    }
    std::string numero;
    pollfd p{tube[0], POLLIN, 0};
    char c;
    // "42\n" yields "42", hence display ":42".
    while (poll(&p, 1, 10'000) > 0 && read(tube[0], &c, 1) == 1 && c != '\n')
        numero += c;
    close(tube[0]);
    if (numero.empty()) {
        arrete_xvfb(x);
        return x;
    }
    x.display = ":" + numero;
    return x;
}

void arrete_xvfb(Xvfb& x) {
    if (x.pid > 0) {
        kill(x.pid, SIGTERM);
        // A server that does not end in 5 s is not waited for longer than that.
        pid_t r = 0;
        for (int i = 0; i < 500 && (r = waitpid(x.pid, nullptr, WNOHANG)) == 0; ++i)
            usleep(10'000);
        // r is still 0 only if the child outlived all 500 waits of 10 ms.
        if (r == 0) {
            kill(x.pid, SIGKILL);
            waitpid(x.pid, nullptr, 0);
        }
    }
    // Makes a second call harmless.
    x.pid = -1;
    x.display.clear();
}

} // namespace toupie::test
