// The viewer's real animation loop, about ten seconds with each display this
// machine allows: no picture, the terminal in half blocks (pseudo-terminals of
// 160x50 and 320x100 cells, 24-bit and 256 colours), in sixel and in kitty
// graphics (640x384, 960x720 and 1920x1080 pixels), a slow reader (64 kB every
// 20 ms, 320x100 cells, 24-bit, the torus), a window under Xvfb when it is
// installed. Prints the picture rate, the largest angle step between two
// pictures shown, the processor time and the peak memory of the whole process,
// and for the terminal the bytes sent, the share of pictures received whole
// and the largest angle step between two whole pictures; then kitty's cost at
// the largest size against the smallest, beside sixel's memory, and the
// machine's load over the runs.
//
// With words as arguments, only the runs whose name holds one of them.
//
// The pseudo-terminal's side answers the program's query as a terminal would
// (the replies of real terminals, with synchronized output so that each
// picture is delimited). A picture is received whole when a read of the
// terminal's side ends after it and before the next picture begins: a
// terminal showing what it read then shows that picture.
//
// Each run is a child process (this program again, with --enfant) set up as a
// user's would be, so the display is chosen the ordinary way. The key that
// ends the loop is a byte written into its input after ten seconds.
//
// The angle step is read off the pictures themselves: every angle's frame is
// composed beforehand and hashed, and each picture shown is looked up.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/animation.h"
#include "app/image.h"
#include "geometry/vecteur.h"
#include "model/asc.h"
#include "model/objet.h"
#include "platform/affichage.h"
#include "platform/console.h"
#include "platform/essais.h"
#include "platform/fenetre/chargeur_fenetre.h"
#include "platform/terminal/image_terminal.h"
#include "platform/vga.h"
#include "render/dessin.h"
#include "render/tampon.h"
#include "tests/support/xvfb.h"

namespace {

using namespace toupie;

constexpr int DUREE_S = 10;
constexpr double RETRACE_HZ = 25'175'000.0 / 8 / 100 / 449;

double maintenant() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double processeur(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

// ---- the child: one run of the loop -------------------------------------

// Picture hash -> the angles whose frame it is (a few frames look alike).
std::unordered_map<std::size_t, std::vector<int>> angles_de;
int dernier_angle = -1;
std::vector<int> angles_montres; // of each picture shown, in order
int plus_grand_pas = 0;
long identifiees = 0, inconnues = 0;
double premiere = 0, derniere = 0;
long montrees = 0;
constexpr long DEBUT_MESURE = 10;
const char* nom_afficheur = "?";

std::size_t empreinte(const char* image) {
    return std::hash<std::string_view>{}(std::string_view(image, TAILLE_VGA));
}

void temoin(const char* image) {
    const double t = maintenant();
    // The rate from the tenth picture on: the first ones wait for the display to open.
    if (++montrees == DEBUT_MESURE) premiere = t;
    derniere = t;
    if (const auto* s = plateforme::afficheur_actif()) nom_afficheur = s->nom;
    const auto i = angles_de.find(empreinte(image));
    if (i == angles_de.end()) {
        ++inconnues;
        angles_montres.push_back(-1);
        return;
    }
    ++identifiees;
    // Of the angles this picture may show, the nearest one ahead.
    int angle = i->second.front(), pas = 360;
    for (const int a : i->second) {
        const int p = dernier_angle < 0 ? 0 : (a - dernier_angle + 360) % 360;
        if (p < pas) {
            pas = p;
            angle = a;
        }
    }
    if (pas > plus_grand_pas) plus_grand_pas = pas;
    dernier_angle = angle;
    angles_montres.push_back(angle);
}

// A torus within the model's capacity, when the model files are not there.
std::string tore() {
    char modele[] = "/tmp/toupie-boucle-XXXXXX";
    const int fd = mkstemp(modele);
    if (fd < 0) return {};
    FILE* f = fdopen(fd, "w");
    constexpr int NU = 10, NV = 7;
    std::fprintf(f, "Named object: \"Tore\"\nTri-mesh, Vertices: %d     Faces: %d\nVertex list:\n",
                 NU * NV, 2 * NU * NV);
    for (int i = 0; i < NU; ++i) {
        for (int j = 0; j < NV; ++j) {
            const double u = 2 * 3.14159265358979 * i / NU, v = 2 * 3.14159265358979 * j / NV;
            std::fprintf(f, "Vertex %d:  X: %f     Y: %f     Z: %f\n", i * NV + j,
                         (30 + 12 * std::cos(v)) * std::cos(u),
                         (30 + 12 * std::cos(v)) * std::sin(u), 12 * std::sin(v));
        }
    }
    std::fputs("Face list:\n", f);
    int k = 0;
    for (int i = 0; i < NU; ++i) {
        for (int j = 0; j < NV; ++j) {
            const int a = i * NV + j, b = (i + 1) % NU * NV + j,
                      c = (i + 1) % NU * NV + (j + 1) % NV, d = i * NV + (j + 1) % NV;
            std::fprintf(f, "Face %d:    A:%d B:%d C:%d AB:1 BC:1 CA:1\n", k++, a, b, c);
            std::fprintf(f, "Face %d:    A:%d B:%d C:%d AB:1 BC:1 CA:1\n", k++, a, c, d);
        }
    }
    std::fclose(f);
    return modele;
}

int enfant(int rapport, const char* nom_modele) {
    std::string modele = std::string(TOUPIE_MODELS_DIR) + "/" + nom_modele;
    std::string temporaire;
    if (access(modele.c_str(), R_OK) != 0) modele = temporaire = tore();
    loadASC(modele.c_str());
    if (!temporaire.empty()) unlink(temporaire.c_str());

    // Every angle's frame, as the loop will compose it.
    prepare_image();
    for (int a = 0; a < 360; ++a) {
        compose_image(static_cast<std::int16_t>(a));
        angles_de[empreinte(virtuel)].push_back(a);
    }
    plateforme::temoin_image = temoin;
    plateforme::ordre_afficheurs = plateforme::afficheurs_du_programme;
    plateforme::module_fenetre = TOUPIE_MODULE_FENETRE; // the build's, not beside this program

    rusage r0{}, r1{};
    getrusage(RUSAGE_SELF, &r0);
    const double t0 = maintenant();
    animation(0);
    const double t1 = maintenant();
    getrusage(RUSAGE_SELF, &r1);

    const auto c = plateforme::compteurs();
    const auto t = plateforme::compteurs_terminal();
    for (const int a : angles_montres)
        dprintf(rapport, "%d ", a);
    dprintf(rapport, "\n");
    dprintf(rapport, "%s %ld %llu %.6f %.6f %.6f %d %ld %ld %llu %llu %llu %s %d %d %ld\n",
            nom_afficheur, montrees, static_cast<unsigned long long>(c.retraces), t1 - t0,
            processeur(r1) - processeur(r0),
            montrees > DEBUT_MESURE
                ? static_cast<double>(montrees - DEBUT_MESURE) / (derniere - premiere)
                : 0.0,
            plus_grand_pas, identifiees, inconnues, static_cast<unsigned long long>(t.octets),
            static_cast<unsigned long long>(t.octets_naifs),
            static_cast<unsigned long long>(t.images_texte),
            temporaire.empty() ? nom_modele : "torus", unObjet.nbsommet, unObjet.nbpolygone,
            r1.ru_maxrss);
    close(rapport);
    return 0;
}

// ---- the parent ----------------------------------------------------------

struct Resultat {
    bool ok = false;
    char afficheur[32] = ""; // its name
    long images = 0;
    unsigned long long retraces = 0, octets = 0, naifs = 0, images_texte = 0;
    double duree = 0, cpu = 0, ips = 0;
    int pas = 0, sommets = 0, faces = 0;
    long memoire_ko = 0; // the peak resident memory
    long identifiees = 0, inconnues = 0;
    char modele[32] = "";
    // The terminal's side: pictures received, those received whole, and the
    // largest angle step between two whole ones.
    long recues = 0, entieres = 0;
    int pas_entieres = 0;
    // A slow reader: its reads, and those after which the screen shows part of a picture.
    long lectures = 0, dechirees = 0;
};

void environnement_enfant(bool affichage, const char* colorterm) {
    unsetenv("WAYLAND_DISPLAY");
    if (!affichage) unsetenv("DISPLAY");
    if (colorterm)
        setenv("COLORTERM", colorterm, 1);
    else
        unsetenv("COLORTERM");
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1); // the terminal picture in half blocks
}

[[noreturn]] void lance_enfant(int rapport, const char* modele = "teapot.asc") {
    const std::string fd = std::to_string(rapport);
    execl("/proc/self/exe", "boucle", "--enfant", fd.c_str(), modele, static_cast<char*>(nullptr));
    _exit(127);
}

// A slow link: the terminal's side takes this much every so often.
constexpr std::size_t LECTURE_LENTE = 64 * 1024;
constexpr double PAS_LENT_S = 0.020;

// Reads what the child writes to its terminal (when there is one), sends the
// key after DUREE_S seconds, and waits for the end (bounded). `lent`: reads
// LECTURE_LENTE bytes every PAS_LENT_S only.
Resultat conduit(pid_t pid, int touche, int maitre, int rapport, const std::string& reponses = {},
                 bool lent = false) {
    Resultat r;
    bool repondu = false;
    std::string reste;         // the end of the last read, where a mark may begin
    std::vector<bool> entiere; // per picture received
    long finie = -1;           // a picture that ended in this read, nothing begun after it
    const double debut = maintenant();
    bool envoyee = false;
    int statut = 0;
    bool fini = false;
    std::string texte;
    char tampon[65536];
    double prochaine_lecture = 0;
    bool ouverte = false; // a picture begun and not ended, as far as read
    while (!fini) {
        const double t = maintenant() - debut;
        if (!envoyee && t >= DUREE_S) {
            (void)!write(touche, "x", 1);
            envoyee = true;
        }
        if (t > DUREE_S + 20) {
            kill(pid, SIGKILL);
            waitpid(pid, &statut, 0);
            break;
        }
        pollfd p[2] = {{lent && t < prochaine_lecture ? -1 : maitre, POLLIN, 0},
                       {rapport, POLLIN, 0}};
        const int attente =
            lent ? std::clamp(static_cast<int>((prochaine_lecture - t) * 1000) + 1, 0, 20) : 20;
        poll(p, 2, attente);
        if (maitre >= 0 && (p[0].revents & POLLIN)) {
            std::string lu = reste;
            std::size_t pris = 0;
            for (;;) {
                const std::size_t taille =
                    lent ? std::min(sizeof tampon, LECTURE_LENTE - pris) : sizeof tampon;
                const ssize_t n = taille > 0 ? read(maitre, tampon, taille) : 0;
                if (n > 0) {
                    lu.append(tampon, static_cast<std::size_t>(n));
                    pris += static_cast<std::size_t>(n);
                    continue;
                }
                // The kernel hands the rest of what waits over a moment later: the slow
                // reader takes it too, up to its share.
                pollfd encore{maitre, POLLIN, 0};
                if (!lent || taille == 0 || poll(&encore, 1, 1) <= 0 ||
                    (encore.revents & POLLIN) == 0)
                    break;
            }
            if (lent) {
                prochaine_lecture = maintenant() - debut + PAS_LENT_S;
                ++r.lectures;
            }
            if (!repondu && !reponses.empty() && lu.find("\x1b[c") != std::string::npos) {
                (void)!write(maitre, reponses.data(), reponses.size());
                repondu = true;
            }
            // The marks of synchronized output, in order.
            static const std::string debut_image = "\x1b[?2026h", fin_image = "\x1b[?2026l";
            std::size_t i = 0;
            for (;;) {
                const std::size_t d = lu.find(debut_image, i), f = lu.find(fin_image, i);
                if (d == std::string::npos && f == std::string::npos) break;
                if (d < f) {
                    if (finie >= 0) entiere[static_cast<std::size_t>(finie)] = false;
                    finie = -1;
                    i = d + debut_image.size();
                    ouverte = true;
                } else {
                    entiere.push_back(false);
                    finie = static_cast<long>(entiere.size()) - 1;
                    i = f + fin_image.size();
                    ouverte = false;
                }
            }
            if (lent && ouverte) ++r.dechirees;
            if (finie >= 0) entiere[static_cast<std::size_t>(finie)] = true;
            finie = -1;
            const std::size_t garde = std::max(i, lu.size() > 8 ? lu.size() - 8 : 0);
            reste = lu.substr(garde);
        }
        if (p[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(rapport, tampon, sizeof tampon);
            if (n > 0) texte.append(tampon, static_cast<std::size_t>(n));
        }
        if (waitpid(pid, &statut, WNOHANG) == pid) fini = true;
    }
    for (ssize_t n; (n = read(rapport, tampon, sizeof tampon)) > 0;)
        texte.append(tampon, static_cast<std::size_t>(n));
    // The angles of the pictures shown, then the figures.
    const std::size_t ligne = texte.find('\n');
    std::vector<int> angles;
    if (ligne != std::string::npos) {
        const char* q = texte.c_str();
        for (int a, n; q < texte.c_str() + ligne && std::sscanf(q, "%d%n", &a, &n) == 1; q += n)
            angles.push_back(a);
        texte.erase(0, ligne + 1);
    }
    r.recues = static_cast<long>(entiere.size());
    int avant = -1;
    for (std::size_t k = 0; k < entiere.size(); ++k) {
        if (!entiere[k]) continue;
        ++r.entieres;
        if (k >= angles.size() || angles[k] < 0) continue;
        if (avant >= 0) r.pas_entieres = std::max(r.pas_entieres, (angles[k] - avant + 360) % 360);
        avant = angles[k];
    }
    r.ok = fini && WIFEXITED(statut) && WEXITSTATUS(statut) == 0 &&
           std::sscanf(texte.c_str(),
                       "%31s %ld %llu %lf %lf %lf %d %ld %ld %llu %llu %llu %31s %d %d %ld",
                       r.afficheur, &r.images, &r.retraces, &r.duree, &r.cpu, &r.ips, &r.pas,
                       &r.identifiees, &r.inconnues, &r.octets, &r.naifs, &r.images_texte, r.modele,
                       &r.sommets, &r.faces, &r.memoire_ko) == 16;
    return r;
}

Resultat sans_terminal(bool affichage) {
    int entree[2], rapport[2];
    if (pipe(entree) != 0 || pipe2(rapport, O_NONBLOCK) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        environnement_enfant(affichage, nullptr);
        dup2(entree[0], STDIN_FILENO);
        const int nul = open("/dev/null", O_WRONLY);
        dup2(nul, STDOUT_FILENO);
        close(entree[0]);
        close(entree[1]);
        close(rapport[0]);
        lance_enfant(rapport[1]);
    }
    close(entree[0]);
    close(rapport[1]);
    Resultat r = conduit(pid, entree[1], -1, rapport[0]);
    close(entree[1]);
    close(rapport[0]);
    return r;
}

// What the terminal's side answers to the program's query.
struct Terminal {
    const char* nom;
    int lignes, colonnes, pixels_x, pixels_y;
    std::string reponses;
    double but_cpu;    // the most processor time it may take, in % of a core
    bool lent = false; // a slow reader (LECTURE_LENTE every PAS_LENT_S)
    const char* modele = "teapot.asc";
};

// Plain xterm (24-bit colour read back), with synchronized output.
constexpr char XTERM_24[] = "\x1b[?1;3S\x1b[?2;3S\x1b[?2026;2$y\x1bP1$r0;48:2::1:2:3m\x1b\\"
                            "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
// The same with 256 colours only: the colour read back as an index.
constexpr char XTERM_256[] = "\x1b[?1;3S\x1b[?2;3S\x1b[?2026;2$y\x1bP1$r0;48;5;16m\x1b\\"
                             "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
// xterm as a VT340 with 256 registers, drawing sixel images up to `largeur` x `hauteur`.
std::string xterm_340(int largeur, int hauteur) {
    return "\x1b[?1;0;256S\x1b[?2;0;" + std::to_string(largeur) + ";" + std::to_string(hauteur) +
           "S\x1b[?2026;2$y\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?63;1;2;4;6;9;15;16;22;28c";
}
// kitty, its text area and its cell in pixels.
std::string kitty(int largeur, int hauteur, int cellule_l, int cellule_h) {
    return "\x1b_Gi=31;OK\x1b\\\x1b[4;" + std::to_string(hauteur) + ";" + std::to_string(largeur) +
           "t\x1b[6;" + std::to_string(cellule_h) + ";" + std::to_string(cellule_l) +
           "t\x1b[?2026;2$y\x1bP1$r48:2:1:2:3m\x1b\\\x1b[?62;c";
}

Resultat en_terminal(const char* colorterm, const Terminal& t) {
    int rapport[2];
    if (pipe2(rapport, O_NONBLOCK) != 0) return {};
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(t.lignes);
    ws.ws_col = static_cast<unsigned short>(t.colonnes);
    ws.ws_xpixel = static_cast<unsigned short>(t.pixels_x);
    ws.ws_ypixel = static_cast<unsigned short>(t.pixels_y);
    int maitre = -1;
    const pid_t pid = forkpty(&maitre, nullptr, nullptr, &ws);
    if (pid == 0) {
        environnement_enfant(false, colorterm);
        close(rapport[0]);
        lance_enfant(rapport[1], t.modele);
    }
    close(rapport[1]);
    fcntl(maitre, F_SETFL, fcntl(maitre, F_GETFL) | O_NONBLOCK);
    Resultat r = conduit(pid, maitre, maitre, rapport[0], t.reponses, t.lent);
    close(maitre);
    close(rapport[0]);
    return r;
}

// Stopped here rather than by the shared helper: its processor time is measured.
double arrete_xvfb_mesure(const test::Xvfb& x) {
    if (x.pid < 0) return 0;
    kill(x.pid, SIGTERM);
    int st = 0;
    rusage r{};
    const double debut = maintenant();
    while (wait4(x.pid, &st, WNOHANG, &r) != x.pid) {
        if (maintenant() - debut > 5) {
            kill(x.pid, SIGKILL);
            wait4(x.pid, &st, 0, &r);
            break;
        }
        usleep(20'000);
    }
    return processeur(r);
}

const char* oui(bool b) {
    return b ? "ok" : "MISSED";
}

double mo(const Resultat& r) {
    return static_cast<double>(r.memoire_ko) / 1024.0;
}

// The load averages over 1, 5 and 15 minutes: the other work the machine was doing.
std::string charge() {
    char texte[128] = "";
    FILE* f = std::fopen("/proc/loadavg", "r");
    if (f == nullptr) return "not known";
    const bool lu = std::fgets(texte, sizeof texte, f) != nullptr;
    std::fclose(f);
    if (!lu) return "not known";
    double a = 0, b = 0, c = 0;
    if (std::sscanf(texte, "%lf %lf %lf", &a, &b, &c) != 3) return "not known";
    char s[96];
    std::snprintf(s, sizeof s, "%.2f %.2f %.2f", a, b, c);
    return s;
}

// kitty's cost at its largest size against its smallest, with sixel's memory at each.
void kitty_et_sixel(const Resultat& k_petit, const Resultat& k_grand, const Resultat& s_petit,
                    const Resultat& s_grand) {
    if (!k_petit.ok || !k_grand.ok) return;
    const double petit = k_petit.cpu / k_petit.duree, grand = k_grand.cpu / k_grand.duree;
    const double rapport = petit > 0 ? grand / petit : 0;
    std::printf("\nkitty at 1920x1080 / at 640x384: processor %.2f%% / %.2f%% of a core = %.2f "
                "(<= 1.3) %s\n",
                100 * grand, 100 * petit, rapport, oui(petit > 0 && rapport <= 1.3));
    const Resultat* paires[2][2] = {{&k_petit, &s_petit}, {&k_grand, &s_grand}};
    const char* tailles[2] = {"640x384", "1920x1080"};
    for (int i = 0; i < 2; ++i) {
        const Resultat& k = *paires[i][0];
        const Resultat& s = *paires[i][1];
        std::printf("  peak memory at %-9s  kitty %5.1f MB", tailles[i], mo(k));
        if (s.ok)
            std::printf(", sixel %5.1f MB: %+5.2f MB (<= 1 MB more) %s", mo(s), mo(k) - mo(s),
                        oui(mo(k) - mo(s) <= 1.0));
        std::printf("\n");
    }
}

void affiche(const char* nom, const Resultat& r, double but_cpu, bool terminal, bool lent = false) {
    if (!r.ok) {
        std::printf("%-20s  the run failed\n", nom);
        return;
    }
    const double cpu = 100.0 * r.cpu / r.duree;
    const bool ips_ok = std::abs(r.ips - RETRACE_HZ) <= RETRACE_HZ * 0.005;
    // A slow reader cannot be given every picture: the pictures keep the pace of the retraces,
    // so that they come less often and further apart.
    std::printf("%-20s  %-9s %7.3f %-6s  %3d deg %-6s  %5.2f%% (<=%3.1f%%) %-6s  %5.1f MB", nom,
                r.afficheur, r.ips, lent ? "" : oui(ips_ok), r.pas,
                lent ? "" : oui(r.pas <= 1 && r.identifiees > 0), cpu, but_cpu, oui(cpu <= but_cpu),
                mo(r));
    if (terminal && r.images_texte > 0) {
        const double o = static_cast<double>(r.octets) / static_cast<double>(r.images_texte);
        std::printf("  %9.0f %9.0f", static_cast<double>(r.octets) / r.duree, o);
        if (lent && r.lectures > 0) {
            const double part =
                100.0 * static_cast<double>(r.dechirees) / static_cast<double>(r.lectures);
            std::printf("  %6.2f%% of the screens between reads torn (<= 0.5%%) %s", part,
                        oui(part <= 0.5));
        } else if (r.recues > 0) {
            const double part =
                100.0 * static_cast<double>(r.entieres) / static_cast<double>(r.recues);
            std::printf("  %6.2f%% %-6s  %3d deg %s", part, oui(r.entieres == r.recues),
                        r.pas_entieres, oui(r.pas_entieres <= 1));
        }
    }
    std::printf("\n");
}

void details(const char* nom, const Resultat& r) {
    if (!r.ok) return;
    std::printf(
        "  %-20s %ld pictures in %.2f s, %llu retraces observed, %ld pictures recognised by "
        "angle, %ld not (the first is black)\n",
        nom, r.images, r.duree, r.retraces, r.identifiees, r.inconnues);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--enfant") == 0)
        return enfant(std::atoi(argv[2]), argv[3]);
    const std::vector<std::string_view> mots(argv + 1, argv + argc);
    auto choisi = [&mots](const char* nom) {
        return mots.empty() || std::any_of(mots.begin(), mots.end(), [nom](std::string_view m) {
                   return std::string_view(nom).find(m) != std::string_view::npos;
               });
    };
    signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    std::printf("toupie: the animation loop, about %d s with each display\n", DUREE_S);
    const std::string charge_avant = charge();
    const Resultat aucune = choisi("no picture") ? sans_terminal(false) : Resultat{};
    // The pseudo-terminals: cells, pixels (for the pixel paths: the picture's
    // size, a row more for sixel, which keeps its last row free).
    const Terminal terminaux[] = {
        {"half 160x50 24-bit", 50, 160, 0, 0, XTERM_24, 2},
        {"half 160x50 256", 50, 160, 0, 0, XTERM_256, 2},
        {"half 320x100 24-bit", 100, 320, 0, 0, XTERM_24, 3},
        {"half 320x100 256", 100, 320, 0, 0, XTERM_256, 3},
        {"sixel 640x384", 25, 64, 640, 400, xterm_340(640, 384), 3.5},
        {"sixel 960x720", 49, 96, 960, 735, xterm_340(960, 720), 3.5},
        {"sixel 1920x1080", 55, 192, 1920, 1100, xterm_340(1920, 1080), 3.5},
        {"kitty 640x384", 24, 64, 640, 384, kitty(640, 384, 10, 16), 4.5},
        {"kitty 960x720", 48, 96, 960, 720, kitty(960, 735, 10, 15), 4.5},
        {"kitty 1920x1080", 54, 192, 1920, 1080, kitty(1920, 1080, 10, 20), 4.5},
        {"slow 320x100 torus", 100, 320, 0, 0, XTERM_24, 3, true, "torus.asc"},
    };
    std::vector<Resultat> en_terminaux;
    for (const Terminal& t : terminaux)
        en_terminaux.push_back(choisi(t.nom) ? en_terminal(nullptr, t) : Resultat{});
    const bool avec_fenetre = choisi("window (Xvfb)");
    const test::Xvfb x = avec_fenetre
                             ? test::lance_xvfb({"-screen", "0", "1280x1024x24", "-noreset"})
                             : test::Xvfb{};
    Resultat fenetre;
    double cpu_xvfb = 0;
    if (!x.display.empty()) {
        setenv("DISPLAY", x.display.c_str(), 1);
        fenetre = sans_terminal(true);
    }
    cpu_xvfb = arrete_xvfb_mesure(x);
    const std::string charge_apres = charge();

    const Resultat* m = aucune.ok ? &aucune : nullptr;
    for (const Resultat& r : en_terminaux)
        if (m == nullptr && r.ok) m = &r;
    if (m != nullptr)
        std::printf("model: %s, %d vertices, %d faces\n", m->modele, m->sommets, m->faces);
    std::printf("\n%-20s  %-9s %-14s  %-12s  %-21s  %-8s  %s\n", "run", "display", "pictures/s",
                "largest step", "processor (one core)", "peak mem",
                "terminal: bytes/s, bytes/picture, received whole, step between whole ones");
    std::printf("%-20s  %-9s %7.3f %-6s  %-12s  %-21s  %-8s  %s\n", "goal", "", RETRACE_HZ,
                "+-0.5%", "<= 1 deg", "see each row", "", "100%, 1 deg");
    if (choisi("no picture")) affiche("no picture", aucune, 2, false);
    for (std::size_t i = 0; i < std::size(terminaux); ++i) {
        if (!choisi(terminaux[i].nom)) continue;
        affiche(terminaux[i].nom, en_terminaux[i], terminaux[i].but_cpu, true, terminaux[i].lent);
    }
    if (!x.display.empty())
        affiche("window (Xvfb)", fenetre, 10, false);
    else if (avec_fenetre)
        std::printf("%-20s  no Xvfb could be started: not measured\n", "window (Xvfb)");
    auto de = [&](const char* nom) -> const Resultat& {
        for (std::size_t i = 0; i < std::size(terminaux); ++i)
            if (std::strcmp(terminaux[i].nom, nom) == 0) return en_terminaux[i];
        static const Resultat rien;
        return rien;
    };
    kitty_et_sixel(de("kitty 640x384"), de("kitty 1920x1080"), de("sixel 640x384"),
                   de("sixel 1920x1080"));
    std::printf("\n");
    details("no picture", aucune);
    for (std::size_t i = 0; i < std::size(terminaux); ++i)
        details(terminaux[i].nom, en_terminaux[i]);
    if (fenetre.ok) {
        details("window (Xvfb)", fenetre);
        std::printf("  Xvfb itself used %.2f%% of a core over the window's run\n",
                    100.0 * cpu_xvfb / fenetre.duree);
    }
    std::printf("  the terminal's side reads as fast as it can; a picture begun in the read that\n"
                "  ended the one before is not received whole; the slow one reads %zu kB every\n"
                "  %.0f ms, and a screen is torn when a read ends inside a picture\n",
                LECTURE_LENTE / 1024, PAS_LENT_S * 1000);
    std::printf("  peak memory: the process's largest resident size (getrusage)\n"
                "  load average (1, 5, 15 min) on %ld processors: %s before the runs, %s after\n",
                sysconf(_SC_NPROCESSORS_ONLN), charge_avant.c_str(), charge_apres.c_str());
    return 0;
}
