// The exit list: each undoing once, the last added first, at the end of main
// as at std::exit; ahead of what std::atexit took since, when asked.
#include "platform/fin.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace toupie::plateforme {
namespace {

int tube = -1; // the child's record of what ran, in order

void a() {
    (void)!write(tube, "a", 1);
}
void b() {
    (void)!write(tube, "b", 1);
}
void c() {
    (void)!write(tube, "c", 1);
}

// What ran at the exit of a child that did `etapes`, in order.
template <typename F> std::string a_la_sortie_de(F etapes) {
    int p[2];
    if (pipe(p) != 0) return "pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        tube = p[1];
        etapes();
        std::exit(0);
    }
    close(p[1]);
    std::string lu;
    char t[16];
    for (ssize_t n; (n = read(p[0], t, sizeof t)) > 0;)
        lu.append(t, static_cast<std::size_t>(n));
    close(p[0]);
    int statut = 0;
    waitpid(pid, &statut, 0);
    return WIFEXITED(statut) && WEXITSTATUS(statut) == 0 ? lu : "status " + std::to_string(statut);
}

TEST(Fin, ChaqueDefaireUneFoisLeDernierInscritDAbord) {
    EXPECT_EQ(a_la_sortie_de([] {
                  fin_inscrit(a);
                  fin_inscrit(b);
                  fin_inscrit(a); // already there: keeps its place
              }),
              "ba");
    // What std::atexit took after the list runs before it, as always...
    EXPECT_EQ(a_la_sortie_de([] {
                  fin_inscrit(a);
                  fin_inscrit(b);
                  std::atexit(c);
              }),
              "cba");
    // ... unless the list is to run before it; the list still runs once.
    EXPECT_EQ(a_la_sortie_de([] {
                  fin_inscrit(a);
                  std::atexit(c);
                  fin_avant_le_reste();
                  fin_inscrit(b);
              }),
              "bac");
}

} // namespace
} // namespace toupie::plateforme
