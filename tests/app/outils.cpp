/*
 * Builds what the end-to-end tests feed to the program and what they compare its output with. The
 * model files and the expected statistics text take their names and counts from the same helpers,
 * so the two agree for each answer. The piped run forks the program, feeds its input and drains
 * both outputs in one poll loop, then reaps it and hands back its wait status with the captured
 * text.
 */
#include "tests/app/outils.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace toupie::test {

void ecrit_modeles(const Dossier& d) {
    for (int c = 1; c <= 6; ++c) {
        // A fan of triangles around vertex 0, on a circle of radius 10.
        const int n = sommets_de(c);
        std::string s = "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\n\n"
                        "Named object: \"eventail\"\n";
        s += "Tri-mesh, Vertices: " + std::to_string(n) +
             "     Faces: " + std::to_string(polygones_de(c)) + "\nVertex list:\n";
        char ligne[128];
        for (int i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * i / n;
            std::snprintf(ligne, sizeof ligne, "Vertex %d:  X: %.3f     Y: %.3f     Z: %.3f\n", i,
                          10 * std::cos(a), 10 * std::sin(a), i % 2 ? 1.0 : -1.0);
            s += ligne;
        }
        s += "Face list:\n";
        // The last index, f + 2, stays below n because there are n - 2 faces: for c = 1, four
        // vertices give the triangles 0 1 2 and 0 2 3.
        for (int f = 0; f < polygones_de(c); ++f) {
            std::snprintf(ligne, sizeof ligne, "Face %d:    A:0 B:%d C:%d AB:1 BC:1 CA:1\n", f,
                          f + 1, f + 2);
            s += ligne;
            s += "Smoothing:  1\n";
        }
        d.ecrit(NOMS[c - 1], s);
    }
}

// `choix` must be 1 to 6, since it indexes NOMS from 1; answer 3 gives cylindre.asc, 6 vertices
// and 4 polygons.
std::string statistiques(int choix) {
    return "\nNom de l'objet     :  " + std::string(NOMS[choix - 1]) +
           "\nNombre de sommet   :  " + std::to_string(sommets_de(choix)) +
           "\nNombre de polygone :  " + std::to_string(polygones_de(choix)) +
           "\n\n\nAppuyez sur <retour>\n";
}

Lancement lance_toupie(const Dossier& d, const std::string& programme) {
    Lancement l;
    l.argv = {programme};
    l.dossier = d.chemin();
    return l;
}

Resultat lance_avec_tubes(const std::string& dossier, std::string_view entree,
                          const std::string& programme, const std::vector<std::string>& args) {
    std::signal(SIGPIPE, SIG_IGN); // the program may end before it reads everything
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return {};
    const pid_t p = fork();
    if (p < 0) return {};
    if (p == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // The child must drop its copy of in[1] too, or its standard input would never reach the
        // end.
        for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
            unsetenv(v);
        // _exit leaves the stdio buffers copied from the parent unflushed; 126 means the folder
        // could not be entered, 127 that the program could not be started.
        if (chdir(dossier.c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(programme.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(programme.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A blocking write of a long input could wait on a child that is itself waiting for its output
    // to be read.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    Resultat r;
    int ouverts = 2;
    int ecriture = in[1];
    if (entree.empty()) {
        close(ecriture);
        ecriture = -1;
    }
    while (ouverts > 0) {
        // Rebuilt on each turn, so a stream closed below counts as -1, which poll ignores.
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {ecriture, POLLOUT, 0}};
        if (poll(fds, ecriture >= 0 ? 3 : 2, 20000) <= 0) break; // stuck: give up, fail below
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char tampon[65536];
            const ssize_t n = read(fds[i].fd, tampon, sizeof tampon);
            if (n > 0) {
                (i == 0 ? r.sortie : r.erreurs).append(tampon, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(i == 0 ? out[0] : err[0]);
                (i == 0 ? out[0] : err[0]) = -1;
                --ouverts;
            }
        }
        // Any event counts, an error included: if the reader is gone, the write fails with EPIPE
        // and the pipe is closed.
        if (ecriture >= 0 && fds[2].revents) {
            const ssize_t n = write(ecriture, entree.data(), entree.size());
            if (n > 0) entree.remove_prefix(static_cast<std::size_t>(n));
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || entree.empty()) {
                close(ecriture);
                ecriture = -1;
            }
        }
    }
    for (const int fd : {out[0], err[0], ecriture}) {
        if (fd >= 0) close(fd);
    }
    // An output still open here means the loop gave up; without the kill, waitpid could block
    // forever.
    if (ouverts > 0) kill(p, SIGKILL);
    waitpid(p, &r.statut, 0);
    return r;
}

int compte(std::string_view texte, std::string_view motif) {
    int n = 0;
    // The search resumes one character further on, so overlapping matches count: "aa" occurs twice
    // in "aaa".
    for (auto p = texte.find(motif); p != std::string_view::npos; p = texte.find(motif, p + 1)) {
        ++n;
    }
    return n;
}

} // namespace toupie::test
