// The picture as a user sees it: the real program in a pseudo-terminal,
// through the menu to the animation, with the displays and terminals a user
// may have: a display that does not answer, a locale that is not UTF-8, a
// resize in the middle, the output sent to a pipe.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/coquille.h"
#include "tests/support/ecran_x.h"
#include "tests/support/fenetres_x.h"
#include "tests/support/terminal.h"
#include "tests/support/weston.h"
#include "tests/support/xvfb.h"

namespace toupie::test {
namespace {

constexpr const char* DEMI_BLOC = "\xE2\x96\x80";
constexpr const char* SIGNATURE = "toupie\ntoupie@example.org\nhttps://example.org/toupie";
constexpr const char* ECRAN_GRAPHIQUE = "\x1b[?1049h";

Lancement toupie(std::map<std::string, std::optional<std::string>> env = {},
                 const std::string& programme = TOUPIE_BIN) {
    Lancement l;
    l.argv = {programme};
    l.dossier = TOUPIE_MODELS_DIR;
    l.env = std::move(env);
    return l;
}

// Menu, answer 1, the key at the statistics screen; returns where the
// output stood at that key.
std::size_t jusqu_a_la_touche(Terminal& t) {
    EXPECT_TRUE(t.attend_texte("Choix ->"));
    t.envoie("1\n");
    EXPECT_TRUE(t.attend_texte("Appuyez sur <retour>"));
    t.lit_pendant(50ms);
    const std::size_t ici = t.sortie().size();
    t.envoie("x");
    return ici;
}

// A key ends the loop; the screen shows `ecran` after it.
void fin_normale(Terminal& t, const std::string& ecran = SIGNATURE) {
    t.envoie("q");
    const auto st = t.fin();
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
    EXPECT_EQ(t.ecran(), ecran);
}

// The picture's frame in a terminal of `lignes` x `colonnes` cells (the
// largest 4:3 picture of half cells, centred): its cells are written, the
// cells beside it only erased, to the border's colour (black, not the
// terminal's own).
struct Cadre {
    int lignes, colonnes, x0, largeur;
};
bool image_dans(const Terminal& t, const Cadre& c) {
    auto ecrite = [&](int l, int col) { return t.cellule(l, col).car != 0; };
    auto bordure = [&](int l, int col) {
        const Cellule e = t.cellule(l, col);
        return e.car == 0 && !e.fond.defaut && e.fond.r == 0 && e.fond.g == 0 && e.fond.b == 0;
    };
    for (int l = 0; l < c.lignes; ++l) {
        if (!ecrite(l, c.x0) || !ecrite(l, c.x0 + c.largeur - 1)) return false;
        if (c.x0 > 0 && !bordure(l, c.x0 - 1)) return false;
        if (c.x0 + c.largeur < c.colonnes && !bordure(l, c.x0 + c.largeur)) return false;
    }
    return true;
}

// A display number where nothing listens, or a server that takes the
// connection and never says a word.
struct ServeurMuet {
    int fd = -1;
    int numero = -1;
    explicit ServeurMuet(bool ecoute) {
        for (int n = 150; n < 250 && numero < 0; ++n) {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Bound but not listening, the port refuses connections.
            if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                (!ecoute || listen(fd, 8) == 0)) {
                numero = n;
            } else {
                close(fd);
                fd = -1;
            }
        }
    }
    ~ServeurMuet() {
        if (fd >= 0) close(fd);
    }
    ServeurMuet(const ServeurMuet&) = delete;
    ServeurMuet& operator=(const ServeurMuet&) = delete;
    std::string display() const { return "127.0.0.1:" + std::to_string(numero); }
};

// A virtual X server that lets in only those who hold its cookie: the X
// library has a message for whoever does not.
struct ServeurFerme {
    Dossier dossier;
    Xvfb serveur;
    std::string display;
    ServeurFerme() {
        const std::string cookie = dossier.chemin() + "/cookie";
        const std::string xauth =
            "xauth -f '" + cookie + "' add :0 . 0123456789abcdef0123456789abcdef 2>/dev/null";
        if (access("/usr/bin/Xvfb", X_OK) != 0 || std::system(xauth.c_str()) != 0) return;
        serveur = lance_xvfb({"-auth", cookie});
        display = serveur.display;
    }
    ~ServeurFerme() { arrete_xvfb(serveur); }
    ServeurFerme(const ServeurFerme&) = delete;
    ServeurFerme& operator=(const ServeurFerme&) = delete;
};

void l_image_va_au_terminal_sans_message(Terminal& t) {
    const std::size_t touche = jusqu_a_la_touche(t);
    ASSERT_TRUE(t.attend([&] { return t.sortie().find(DEMI_BLOC, touche) != std::string::npos; }));
    // Straight from the statistics to the picture: not a byte of any message.
    EXPECT_EQ(t.sortie().find(ECRAN_GRAPHIQUE, touche), touche);
    fin_normale(t);
}

TEST(ProgrammeAffichage, UnAffichageQuiNeRepondPasLaisseViteLaPlaceAuTerminalSansMessage) {
    for (const bool ecoute : {false, true}) {
        SCOPED_TRACE(ecoute ? "a server that never answers" : "nothing there");
        const ServeurMuet x(ecoute);
        ASSERT_GE(x.numero, 0);
        Terminal t(toupie({{"DISPLAY", x.display()}}));
        l_image_va_au_terminal_sans_message(t);
    }
    {
        // SDL asked for X by name, to a server that never answers.
        SCOPED_TRACE("SDL_VIDEODRIVER=x11, a server that never answers");
        const ServeurMuet x(true);
        ASSERT_GE(x.numero, 0);
        Terminal t(toupie({{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}}));
        l_image_va_au_terminal_sans_message(t);
    }
    {
        // A Wayland socket that takes the connection and never says a word.
        SCOPED_TRACE("a Wayland display that never answers");
        Dossier dossier;
        const std::string chemin = dossier.chemin() + "/wayland-muet";
        const int prise = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        ASSERT_LT(chemin.size(), sizeof a.sun_path);
        std::memcpy(a.sun_path, chemin.c_str(), chemin.size() + 1);
        ASSERT_EQ(bind(prise, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(prise, 8), 0);
        const std::map<std::string, std::optional<std::string>> env = {
            {"WAYLAND_DISPLAY", chemin}, {"XDG_RUNTIME_DIR", dossier.chemin()}};
        {
            Terminal t(toupie(env));
            l_image_va_au_terminal_sans_message(t);
        }
        // Asked while the statistics are read, and the program killed there
        // (itself alone): the question does not outlive it, its connection is closed.
        const auto ouvertes = [&] {
            int n = 0;
            for (int c;
                 (c = accept4(prise, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                // What the client asked is read to its end: closed, or still there.
                char lu[4096];
                ssize_t k = 1;
                for (pollfd p{c, POLLIN, 0}; k > 0 && poll(&p, 1, 3000) == 1;)
                    k = read(c, lu, sizeof lu);
                if (k != 0) ++n;
                close(c);
            }
            return n;
        };
        ASSERT_EQ(fcntl(prise, F_SETFL, O_NONBLOCK), 0);
        ouvertes();
        // Under a shell that stays: nothing of the terminal's end kills the question.
        Lancement l = toupie(env);
        l.argv = {"/bin/bash", "-c", "\"$0\"; sleep 5", TOUPIE_BIN};
        Terminal t(l);
        ASSERT_TRUE(t.attend_texte("Choix ->"));
        t.envoie("1\n");
        ASSERT_TRUE(t.attend_texte("Appuyez sur <retour>"));
        t.lit_pendant(300ms);
        const int programme = pid_enfant(t.pid());
        ASSERT_GT(programme, 0);
        kill(programme, SIGTERM);
        ASSERT_TRUE(
            t.attend([&] { return kill(programme, 0) != 0 || etat_processus(programme) == 'Z'; }));
        EXPECT_EQ(ouvertes(), 0);
        close(prise);
    }
    SCOPED_TRACE("a server that does not let us in");
    const ServeurFerme x;
    if (x.display.empty()) GTEST_SKIP() << "no Xvfb or xauth here";
    Terminal t(toupie({{"DISPLAY", x.display}, {"XAUTHORITY", "/nonexistent"}}));
    l_image_va_au_terminal_sans_message(t);
}

TEST(ProgrammeAffichage, SansUtf8LImageEstFaiteDeBlancsSurDesFondsDeCouleur) {
    // LANG=C, as on a system that sets no locale: the terminal is not taken
    // to understand UTF-8.
    Terminal t(toupie({{"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}, {"LANG", "C"}}));
    jusqu_a_la_touche(t);
    const Cadre cadre{25, 80, 6, 67};
    ASSERT_TRUE(t.attend([&] { return t.ecran_alternatif() && image_dans(t, cadre); }));
    t.lit_pendant(200ms); // a few frames
    fin_normale(t);
    for (const char c : t.sortie())
        ASSERT_EQ(c & 0x80, 0) << "a byte past ASCII";
}

TEST(ProgrammeAffichage, UnRedimensionnementPendantLAnimationRedessineAuxNouvellesMesures) {
    Terminal t(toupie());
    jusqu_a_la_touche(t);
    ASSERT_TRUE(t.attend([&] { return t.ecran_alternatif() && image_dans(t, {25, 80, 6, 67}); }));
    const Cadre cadres[] = {{40, 120, 6, 107}, {10, 200, 86, 27}, {25, 80, 6, 67}};
    for (const auto& c : cadres) {
        t.redimensionne(c.lignes, c.colonnes);
        EXPECT_TRUE(t.attend([&] { return image_dans(t, c); })) << c.colonnes << "x" << c.lignes;
    }
    fin_normale(t);
}

TEST(ProgrammeAffichage, SortieVersUnTubeClavierAuTerminal) {
    // The output goes through a pipe to the terminal: no picture and no
    // escape sequence in it, and a key typed at the terminal still ends the loop.
    Lancement l = toupie();
    l.argv = {"/bin/bash", "-c", "set -o pipefail; \"$0\" | cat", TOUPIE_BIN};
    Terminal t(l);
    ASSERT_TRUE(t.attend_texte("Choix ->"));
    const termios avant = t.reglages();
    jusqu_a_la_touche(t);
    t.lit_pendant(300ms);
    EXPECT_FALSE(t.ecran_alternatif());
    // Nothing cleared the screen: the sign-off follows the statistics.
    const std::string ecran = t.ecran() + "\n" + SIGNATURE;
    fin_normale(t, ecran);
    EXPECT_EQ(t.sortie().find('\x1b'), std::string::npos);
    EXPECT_EQ(t.en_attente(), 1); // the key that ended the loop, for the shell
    EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), avant));
}

// The window destroyed by another program, or its client killed as a window
// manager does: it is the window closing, the animation ends as on a key.
TEST(ProgrammeAffichage, UneFenetreDetruiteDuDehorsFinitLAnimationCommeUneTouche) {
    Xvfb serveur = lance_xvfb({"-screen", "0", "1024x768x24", "-noreset"});
    if (serveur.display.empty()) GTEST_SKIP() << "no Xvfb here";
    struct Arret { // the server stopped however the test ends
        Xvfb& x;
        ~Arret() { arrete_xvfb(x); }
    } arret{serveur};
    for (const bool tue : {false, true}) {
        SCOPED_TRACE(tue ? "its client killed" : "the window destroyed");
        const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connexion(
            xcb_connect(serveur.display.c_str(), nullptr), xcb_disconnect);
        xcb_connection_t* x = connexion.get();
        ASSERT_EQ(xcb_connection_has_error(x), 0);
        const std::size_t avant = fenetres_visibles(x).size();
        Terminal t(toupie({{"DISPLAY", serveur.display}}));
        jusqu_a_la_touche(t);
        ASSERT_TRUE(t.attend([&] { return fenetres_visibles(x).size() > avant; }));
        t.lit_pendant(300ms); // a few pictures
        for (const xcb_window_t f : fenetres_visibles(x)) {
            if (tue)
                xcb_kill_client(x, f);
            else
                xcb_destroy_window(x, f);
        }
        xcb_flush(x);
        const auto st = t.fin();
        ASSERT_TRUE(st) << "still running";
        EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
        EXPECT_EQ(t.ecran(), SIGNATURE);
    }
}

// The X server stopped during the animation (SIGSTOP): the display that no
// longer answers is let go within the bound, and the animation ends as when
// its window is closed, the terminal as it was.
TEST(ProgrammeAffichage, UnServeurXArretePendantLAnimationLaFinit) {
    Xvfb serveur = lance_xvfb({"-screen", "0", "1024x768x24", "-noreset"});
    if (serveur.display.empty()) GTEST_SKIP() << "no Xvfb here";
    struct Arret { // the server let go and stopped however the test ends
        Xvfb& x;
        ~Arret() {
            kill(x.pid, SIGCONT);
            arrete_xvfb(x);
        }
    } arret{serveur};
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connexion(
        xcb_connect(serveur.display.c_str(), nullptr), xcb_disconnect);
    xcb_connection_t* x = connexion.get();
    ASSERT_EQ(xcb_connection_has_error(x), 0);
    const std::size_t avant = fenetres_visibles(x).size();
    Terminal t(toupie({{"DISPLAY", serveur.display}}));
    jusqu_a_la_touche(t);
    ASSERT_TRUE(t.attend([&] { return fenetres_visibles(x).size() > avant; }));
    t.lit_pendant(300ms); // a few pictures
    ASSERT_EQ(kill(serveur.pid, SIGSTOP), 0);
    const auto st = t.fin(15s);
    ASSERT_TRUE(st) << "still running on a display that does not answer";
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
    EXPECT_EQ(t.ecran(), SIGNATURE);
}

// Whether the running program `pid` has a file mapped whose path holds `nom`.
bool charge(pid_t pid, const std::string& nom) {
    return lit_fichier("/proc/" + std::to_string(pid) + "/maps").find(nom) != std::string::npos;
}

// A Wayland compositor stopped during the animation (SIGSTOP): the same bound
// as for X, the animation ends as when its window is closed, without a word
// on the terminal, which is as it was.
TEST(ProgrammeAffichage, UnCompositeurWaylandArretePendantLAnimationLaFinit) {
    const Weston compositeur;
    if (!compositeur.pret()) GTEST_SKIP() << compositeur.raison();
    Dossier d;
    // Its output, in the X server's black: the desktop's blue and grey, once drawn.
    std::optional<Capture> c;
    Boite sortie;
    for (int i = 0; i < 100 && sortie.largeur < 640; ++i) {
        if (i > 0) usleep(100'000);
        c = capture(compositeur.display_x(), d);
        if (c)
            sortie = boite_si(*c, {0, 0, c->largeur, c->hauteur},
                              [](std::uint32_t p) { return p != 0; });
    }
    ASSERT_GE(sortie.largeur, 640) << "nothing of weston's output on its X server";
    // Black in it that the desktop did not have (weston 14 draws a little of
    // its own): the picture's border and background.
    const Capture bureau = *c;
    const auto noir = [&](const Capture& c) {
        int x0 = c.largeur, y0 = c.hauteur, x1 = -1, y1 = -1;
        for (int y = sortie.y0; y < sortie.y0 + sortie.hauteur; ++y)
            for (int x = sortie.x0; x < sortie.x0 + sortie.largeur; ++x)
                if (c.at(x, y) == 0 && bureau.at(x, y) != 0) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        return x1 < 0 ? Boite{} : Boite{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    };
    // The desktop as announced; the driver asked by name is the same one.
    for (const bool impose : {false, true}) {
        SCOPED_TRACE(impose ? "SDL_VIDEODRIVER=wayland" : "WAYLAND_DISPLAY alone");
        auto env = compositeur.environnement();
        if (impose) env["SDL_VIDEODRIVER"] = "wayland";
        Terminal t(toupie(env));
        ASSERT_TRUE(t.attend_texte("Choix ->"));
        const termios reglages = t.reglages();
        const std::size_t touche = jusqu_a_la_touche(t);
        // The picture spins in the window, seen on the compositor's output.
        std::vector<std::uint32_t> premiere;
        ASSERT_TRUE(t.attend(
            [&] {
                c = capture(compositeur.display_x(), d);
                if (!c) return false;
                const Boite b = noir(*c);
                if (b.largeur < 320 || b.hauteur < 240) return false; // the window's least
                std::vector<std::uint32_t> v;
                for (int y = b.y0; y < b.y0 + b.hauteur; ++y)
                    for (int x = b.x0; x < b.x0 + b.largeur; ++x)
                        v.push_back(c->at(x, y));
                if (premiere.empty() || premiere.size() != v.size()) {
                    premiere = std::move(v);
                    return false;
                }
                return v != premiere;
            },
            15s));
        EXPECT_TRUE(charge(t.pid(), "libwayland-client"));
        EXPECT_EQ(t.sortie().find(DEMI_BLOC, touche), std::string::npos);
        ASSERT_EQ(kill(compositeur.pid(), SIGSTOP), 0);
        const auto st = t.fin(15s);
        kill(compositeur.pid(), SIGCONT);
        ASSERT_TRUE(st) << "still running on a compositor that does not answer";
        EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
        EXPECT_EQ(t.ecran(), SIGNATURE);
        EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), reglages));
        // Not a word of the libraries between the key and the end.
        EXPECT_EQ(t.sortie().find('\x1b', touche), touche) << t.sortie().substr(touche);
    }
}

// A compositor without a seat (weston's headless one): SDL may die starting
// on it (Debian 12's does), in the child that asks. The program goes on, in
// the terminal (or in the window, where SDL copes), without a word.
TEST(ProgrammeAffichage, UnCompositeurSansSiegeNArretePasLeProgramme) {
    const Weston compositeur(true);
    if (!compositeur.pret()) GTEST_SKIP() << compositeur.raison();
    Terminal t(toupie(compositeur.environnement()));
    const std::size_t touche = jusqu_a_la_touche(t);
    t.lit_pendant(2500ms); // past the bound of the display's answer
    const bool terminal = t.sortie().find(DEMI_BLOC, touche) != std::string::npos;
    EXPECT_TRUE(terminal || charge(t.pid(), "libwayland-client"));
    if (terminal)
        EXPECT_EQ(t.sortie().find(ECRAN_GRAPHIQUE, touche), touche) << t.sortie().substr(touche);
    else
        EXPECT_EQ(t.sortie().substr(touche), "");
    fin_normale(t);
}

// The window's libraries are loaded when a window is about to be opened, not
// before: with a display, at the statistics screen (made ready while they
// are read), none at the menu; without one, never, not even for the picture
// in the terminal.
TEST(ProgrammeAffichage, LesBibliothequesDeLaFenetreChargeesPourUneFenetreSeulement) {
    const ServeurX serveur("1024x768");
    if (serveur.display.empty()) GTEST_SKIP() << "no Xvfb here";
    for (const bool affichage : {false, true}) {
        SCOPED_TRACE(affichage ? "a display" : "no display");
        Terminal t(affichage ? toupie({{"DISPLAY", serveur.display}}) : toupie());
        const auto fenetre = [&] {
            return charge(t.pid(), "fenetre.so") && charge(t.pid(), "libSDL2");
        };
        const auto rien = [&] {
            return !charge(t.pid(), "fenetre.so") && !charge(t.pid(), "libSDL2");
        };
        ASSERT_TRUE(t.attend_texte("Choix ->"));
        ASSERT_TRUE(charge(t.pid(), "libc.so")); // the maps are read
        EXPECT_TRUE(rien());
        t.envoie("1\n");
        ASSERT_TRUE(t.attend_texte("Appuyez sur <retour>"));
        if (affichage) {
            EXPECT_TRUE(t.attend(fenetre));
        } else {
            t.lit_pendant(100ms);
            EXPECT_TRUE(rien());
        }
        const std::size_t touche = t.sortie().size();
        t.envoie("x");
        if (!affichage) {
            ASSERT_TRUE(
                t.attend([&] { return t.sortie().find(DEMI_BLOC, touche) != std::string::npos; }));
            EXPECT_TRUE(rien());
        }
        fin_normale(t);
    }
}

// The file of a library this process has loaded, whose name holds `nom`.
std::string bibliotheque(const std::string& nom) {
    std::istringstream lignes(lit_fichier("/proc/self/maps"));
    std::string l;
    while (std::getline(lignes, l)) {
        const auto debut = l.find('/');
        if (debut != std::string::npos && l.find(nom, debut) != std::string::npos)
            return l.substr(debut);
    }
    return "";
}

// The program copied into a tree of its own, as an install moved elsewhere:
// the module is found beside it, in lib/toupie. One that is not there, that
// cannot be loaded or that another user could have changed leaves the
// picture to the terminal, and the error stream says why, once, before it.
TEST(ProgrammeAffichage, UneFenetreQuiNeSeChargePasLaisseLaPlaceAuTerminal) {
    const ServeurX serveur("1024x768");
    if (serveur.display.empty()) GTEST_SKIP() << "no Xvfb here";
    xcb_connection_t* x = xcb_connect(serveur.display.c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(x), 0);
    const std::string module = lit_fichier(TOUPIE_MODULE_FENETRE);
    struct Cas {
        const char* quoi;
        std::string module; // the file put in lib/toupie/fenetre.so, none when empty
        std::string raison; // why it is refused; empty: the window opens
        mode_t mode = 0644;
    };
    const Cas cas[] = {
        {"no module", "", "No such file or directory"},
        {"not a library",
         "\x7f"
         "ELF, or not quite",
         "ce n'est pas un fichier ELF"},
        {"a library without the entry", lit_fichier(bibliotheque("libz.so")),
         "il ne donne pas de fenêtre"},
        {"truncated, as on a full disk", module.substr(0, 16384), "fichier tronqué"},
        {"writable by anyone", module, "d'autres peuvent le modifier", 0666},
        {"the module", module, ""},
    };
    ASSERT_FALSE(cas[2].module.empty());
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        Dossier arbre;
        const std::string programme = toupie_deplace(arbre);
        const std::string chemin = arbre.chemin() + "/lib/toupie/fenetre.so";
        if (!c.module.empty()) {
            arbre.ecrit("lib/toupie/fenetre.so", c.module);
            ASSERT_EQ(chmod(chemin.c_str(), c.mode), 0);
        } else {
            std::filesystem::create_directories(arbre.chemin() + "/lib/toupie");
        }
        const std::size_t avant = fenetres_visibles(x).size();
        Terminal t(toupie({{"DISPLAY", serveur.display}}, programme));
        if (c.raison.empty()) {
            jusqu_a_la_touche(t);
            EXPECT_TRUE(t.attend([&] { return fenetres_visibles(x).size() > avant; }));
            EXPECT_TRUE(charge(t.pid(), chemin));
            fin_normale(t);
            continue;
        }
        const std::string ligne =
            "toupie : pas de fenêtre, module « " + chemin + " » refusé : " + c.raison;
        const std::size_t touche = jusqu_a_la_touche(t);
        ASSERT_TRUE(
            t.attend([&] { return t.sortie().find(DEMI_BLOC, touche) != std::string::npos; }));
        const std::size_t dit = t.sortie().find(ligne);
        EXPECT_LT(dit, t.sortie().find(ECRAN_GRAPHIQUE)) << t.sortie().substr(0, 2000);
        EXPECT_EQ(t.sortie().find(ligne, dit + 1), std::string::npos); // once
        EXPECT_FALSE(charge(t.pid(), chemin));
        t.envoie("q");
        const auto st = t.fin();
        ASSERT_TRUE(st);
        EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
    }
    xcb_disconnect(x);
}

} // namespace
} // namespace toupie::test
