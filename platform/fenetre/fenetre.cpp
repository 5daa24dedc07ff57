// The picture in a window, when a display can be opened. The 320x200 picture
// has the 4:3 aspect of a VGA monitor (pixels 1.2 times taller than wide). It
// is enlarged by a whole factor with the nearest pixel, then smoothly
// (bilinearly) scaled to the window, letterboxed. Both steps are folded into
// one pass written straight into the window's own pixels: a pixel of the
// output blends at most two pixels of the picture each way, and most rows are
// copies of the row above. Shown at each retrace with no wait of its own (no
// vsync): the retrace is the only pacing. A key pressed in the window, or its
// closing, is a waiting key.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <setjmp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/fenetre/fenetre.h"
#include "platform/fenetre/icone.h" // made at build time

#include "platform/echelle.h"
#include "platform/fenetre/bureau.h"
#include "platform/monotone.h"
#include "platform/vga.h"

namespace toupie::plateforme {

namespace {

constexpr int FACTEUR = 3; // the window's size at the start, HAUTEUR_43 rows a time
// For the display's first answer, even over a slow link, and for each answer
// during the animation.
constexpr int ATTENTE_AFFICHAGE_MS = 2000;

SDL_Window* fenetre = nullptr;
bool touche = false;

// The window destroyed from outside (a tool, the window manager): the X
// server's errors about it, or the connection it closed, are the window
// closing, not the program's end.
bool perdue = false;      // the window is gone: nothing more is asked of the display
bool connexion_x = false; // the X connection is gone too: not even SDL_Quit may touch it
XErrorHandler erreur_avant = nullptr;
XIOErrorHandler erreur_es_avant = nullptr;
bool sous_x = false;
bool sous_wayland = false;
Display* affichage_x = nullptr;
sigjmp_buf retour_x;
bool retour_pret = false;

int erreur_x(Display*, XErrorEvent* e) {
    // Any other error is passed over rather than allowed to end the program.
    if (e->error_code == BadWindow || e->error_code == BadDrawable) perdue = true;
    return 0;
}

int erreur_es_x(Display*) {
    perdue = connexion_x = true;
    if (retour_pret) siglongjmp(retour_x, 1); // back out of the X library, never to return
    return 0;                                 // (the library ends the program then)
}

// The display watched during the animation: a call into SDL that the display
// does not answer within the bound has the connection shut under it, which
// the X library takes for a lost connection (erreur_es_x), and the Wayland
// library for an error that every later call returns at once: the window is
// then gone, and the animation ends as when it is closed.
struct Guet {
    std::mutex verrou;
    std::condition_variable reveil;
    std::thread fil;
    int fd = -1; // the display's connection
    bool arme = false, fin = false;
    bool coupe = false; // the connection was shut
    std::chrono::steady_clock::time_point echeance;
};
Guet guet;

void guet_veille() {
    std::unique_lock<std::mutex> l(guet.verrou);
    while (!guet.fin) {
        if (!guet.arme) {
            guet.reveil.wait(l);
        } else if (guet.reveil.wait_until(l, guet.echeance) == std::cv_status::timeout &&
                   guet.arme && std::chrono::steady_clock::now() >= guet.echeance) {
            shutdown(guet.fd, SHUT_RDWR); // the waiting read wakes up with an error
            guet.arme = false;
            guet.coupe = true;
        }
    }
}

void guet_commence(int fd) {
    // A descriptor of its own: the library may close its one, the socket is still shut by ours.
    fd = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) return;
    guet.fd = fd;
    guet.fin = false;
    guet.arme = false;
    guet.coupe = false;
    guet.fil = std::thread(guet_veille);
}

// Returns whether the connection was shut (by this call's watch or an earlier one).
bool guet_arme(bool oui) {
    if (!guet.fil.joinable()) return false;
    bool coupe = false;
    {
        const std::lock_guard<std::mutex> l(guet.verrou);
        guet.arme = oui && !guet.coupe;
        guet.echeance =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(ATTENTE_AFFICHAGE_MS);
        coupe = guet.coupe;
    }
    guet.reveil.notify_one();
    return coupe;
}

void guet_arrete() {
    if (!guet.fil.joinable()) return;
    {
        const std::lock_guard<std::mutex> l(guet.verrou);
        guet.fin = true;
    }
    guet.reveil.notify_one();
    guet.fil.join();
    close(guet.fd);
    guet.fd = -1;
}

// One output column (or row): the two picture pixels it blends, and the
// second one's weight out of 256.
struct Pas {
    int a, b;
    std::uint32_t poids;
};

// The layout for the current window size, and what the window shows.
struct Disposition {
    int largeur = 0, hauteur = 0; // the window's pixels
    SDL_Rect image{};             // where the picture goes
    std::vector<Pas> colonnes, rangees;
    std::vector<std::uint32_t> lignes;   // the picture's 200 rows scaled across, image.w each
    bool entier = true;                  // all to paint again
    unsigned char memoire[TAILLE_VGA]{}; // the picture shown, and its colours
    std::uint8_t palette[256][3]{};
};
Disposition cadre;
SDL_Surface* intermediaire = nullptr; // when the window's pixels are not 4 bytes of 8-bit channels
bool expose = false;                  // uncovered: the window's pixels are to be sent whole
const void* pixels_vus = nullptr;     // the window's pixels painted last

// Nearest pixel in the picture enlarged n times (n * taille pixels), then
// linear from there to `sortie` pixels.
std::vector<Pas> pas_de(int taille, int sortie, int n) {
    std::vector<Pas> v(static_cast<std::size_t>(sortie));
    const double agrandie = static_cast<double>(taille) * n;
    for (int x = 0; x < sortie; ++x) {
        double u = (x + 0.5) * agrandie / sortie - 0.5;
        u = std::clamp(u, 0.0, agrandie - 1);
        const int i0 = static_cast<int>(u);
        const int i1 = std::min(i0 + 1, static_cast<int>(agrandie) - 1);
        const auto poids = static_cast<std::uint32_t>(std::lround((u - i0) * 256));
        Pas& p = v[static_cast<std::size_t>(x)];
        p.a = i0 / n;
        p.b = i1 / n;
        p.poids = p.a == p.b ? 0 : poids;
        if (p.poids == 256) {
            p.a = p.b;
            p.poids = 0;
        }
    }
    return v;
}

void dispose(int largeur, int hauteur) {
    cadre.largeur = largeur;
    cadre.hauteur = hauteur;
    SDL_Rect& r = cadre.image;
    const Aire a = aire_43(largeur, hauteur);
    r.w = std::max(static_cast<int>(a.largeur), 1);
    r.h = std::max(static_cast<int>(a.hauteur), 1);
    r.x = (largeur - r.w) / 2;
    r.y = (hauteur - r.h) / 2;
    const int n = std::max(1, (r.w + LARGEUR_VGA - 1) / LARGEUR_VGA);
    cadre.colonnes = pas_de(LARGEUR_VGA, r.w, n);
    cadre.rangees = pas_de(HAUTEUR_VGA, r.h, n);
    cadre.lignes.assign(static_cast<std::size_t>(HAUTEUR_VGA) * static_cast<std::size_t>(r.w), 0);
    cadre.entier = true;
}

// Blends two pixels of four 8-bit channels, whatever their order.
inline std::uint32_t melange(std::uint32_t p, std::uint32_t q, std::uint32_t poids) {
    const std::uint32_t reste = 256 - poids;
    const std::uint32_t rb = ((p & 0x00FF00FF) * reste + (q & 0x00FF00FF) * poids) >> 8;
    const std::uint32_t ag = ((p >> 8) & 0x00FF00FF) * reste + ((q >> 8) & 0x00FF00FF) * poids;
    return (rb & 0x00FF00FF) | (ag & 0xFF00FF00);
}

bool octets_alignes(const SDL_PixelFormat* f) {
    auto octet = [](std::uint32_t m) {
        return m == 0xFF || m == 0xFF00 || m == 0xFF0000 || m == 0xFF000000u;
    };
    return f->BytesPerPixel == 4 && octet(f->Rmask) && octet(f->Gmask) && octet(f->Bmask);
}

// The pixels of the picture that changed since the last one shown (columns
// x0 to x1, rows y0 to y1, inclusive); false when none did.
bool change(const unsigned char* m, int& x0, int& x1, int& y0, int& y1) {
    x0 = LARGEUR_VGA;
    x1 = -1;
    y0 = -1;
    for (int y = 0; y < HAUTEUR_VGA; ++y) {
        const std::ptrdiff_t ligne = static_cast<std::ptrdiff_t>(y) * LARGEUR_VGA;
        const unsigned char* a = m + ligne;
        const unsigned char* b = cadre.memoire + ligne;
        if (std::memcmp(a, b, LARGEUR_VGA) == 0) continue;
        int g = 0, d = LARGEUR_VGA - 1;
        while (a[g] == b[g])
            ++g;
        while (a[d] == b[d])
            --d;
        x0 = std::min(x0, g);
        x1 = std::max(x1, d);
        if (y0 < 0) y0 = y;
        y1 = y;
    }
    return y0 >= 0;
}

// The output pixels (first to last, inclusive) that take something of the
// picture's pixels p0 to p1.
void touches(const std::vector<Pas>& pas, int p0, int p1, int& premier, int& dernier) {
    const int n = static_cast<int>(pas.size());
    premier = 0;
    while (premier < n && pas[static_cast<std::size_t>(premier)].b < p0)
        ++premier;
    dernier = n - 1;
    while (dernier >= 0 && pas[static_cast<std::size_t>(dernier)].a > p1)
        --dernier;
}

// Paints the output pixels that the picture's changed pixels touch; returns
// them, in the window's coordinates (empty when nothing changed).
SDL_Rect peint(SDL_Surface* s, const unsigned char* memoire, const Palette& palette) {
    if (std::memcmp(palette, cadre.palette, sizeof cadre.palette) != 0) {
        std::memcpy(cadre.palette, palette, sizeof cadre.palette);
        cadre.entier = true;
    }
    int x0 = 0, x1 = LARGEUR_VGA - 1, y0 = 0, y1 = HAUTEUR_VGA - 1;
    if (!cadre.entier && !change(memoire, x0, x1, y0, y1)) return SDL_Rect{0, 0, 0, 0};
    std::memcpy(cadre.memoire, memoire, TAILLE_VGA);

    std::uint32_t couleurs[256];
    for (int i = 0; i < 256; ++i) {
        couleurs[i] = SDL_MapRGB(s->format, composante_8(palette[i][0]),
                                 composante_8(palette[i][1]), composante_8(palette[i][2]));
    }
    const SDL_Rect& r = cadre.image;
    const auto w = static_cast<std::size_t>(r.w);
    int c0, c1, l0, l1;
    touches(cadre.colonnes, x0, x1, c0, c1);
    touches(cadre.rangees, y0, y1, l0, l1);
    // Across first, once per changed row of the picture.
    for (int y = y0; y <= y1; ++y) {
        const unsigned char* source = memoire + static_cast<std::ptrdiff_t>(y) * LARGEUR_VGA;
        std::uint32_t* l = &cadre.lignes[static_cast<std::size_t>(y) * w];
        for (int x = c0; x <= c1; ++x) {
            const Pas& p = cadre.colonnes[static_cast<std::size_t>(x)];
            const std::uint32_t c = couleurs[source[p.a]];
            l[x] = p.poids == 0 ? c : melange(c, couleurs[source[p.b]], p.poids);
        }
    }
    if (cadre.entier) { // the letterbox, black
        const std::uint32_t noir = SDL_MapRGB(s->format, 0, 0, 0);
        const SDL_Rect bandes[4] = {{0, 0, s->w, r.y},
                                    {0, r.y + r.h, s->w, s->h - r.y - r.h},
                                    {0, r.y, r.x, r.h},
                                    {r.x + r.w, r.y, s->w - r.x - r.w, r.h}};
        for (const SDL_Rect& b : bandes) {
            if (b.w > 0 && b.h > 0) SDL_FillRect(s, &b, noir);
        }
    }
    // Then down, into the window's pixels.
    auto* base = static_cast<unsigned char*>(s->pixels);
    const auto n = static_cast<std::size_t>(c1) - static_cast<std::size_t>(c0) + 1;
    for (int y = l0; y <= l1; ++y) {
        auto* d = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(r.y + y) *
                                                              s->pitch) +
                  r.x + c0;
        const Pas& p = cadre.rangees[static_cast<std::size_t>(y)];
        const std::uint32_t* a =
            &cadre.lignes[static_cast<std::size_t>(p.a) * w + static_cast<std::size_t>(c0)];
        if (p.poids == 0) {
            std::memcpy(d, a, n * sizeof *d);
        } else {
            const std::uint32_t* b =
                &cadre.lignes[static_cast<std::size_t>(p.b) * w + static_cast<std::size_t>(c0)];
            for (std::size_t x = 0; x < n; ++x)
                d[x] = melange(a[x], b[x], p.poids);
        }
    }
    if (cadre.entier) {
        cadre.entier = false;
        return SDL_Rect{0, 0, s->w, s->h};
    }
    return SDL_Rect{r.x + c0, r.y + l0, c1 - c0 + 1, l1 - l0 + 1};
}

bool touche_sans_code(SDL_Scancode s) {
    // Shift, Ctrl, Alt and the locks give no key code of their own.
    return (s >= SDL_SCANCODE_LCTRL && s <= SDL_SCANCODE_RGUI) || s == SDL_SCANCODE_CAPSLOCK ||
           s == SDL_SCANCODE_NUMLOCKCLEAR || s == SDL_SCANCODE_SCROLLLOCK || s == SDL_SCANCODE_MODE;
}

void pompe() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_KEYDOWN && !touche_sans_code(ev.key.keysym.scancode)) touche = true;
        if (ev.type == SDL_QUIT) touche = true;
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE) touche = true;
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_EXPOSED) expose = true;
    }
}

void libere() {
    // A compositor that stops answering now is let go as during the animation
    // (an X connection cut here would end the program: the X library's way).
    if (sous_wayland)
        guet_arme(true);
    else
        guet_arrete();
    if (intermediaire != nullptr) SDL_FreeSurface(intermediaire);
    intermediaire = nullptr;
    cadre.largeur = cadre.hauteur = 0;
    pixels_vus = nullptr;
    if (connexion_x) {
        // The X library cannot be called on a closed connection: what SDL
        // holds stays as it is, until the end of the program.
        fenetre = nullptr;
        return;
    }
    if (fenetre != nullptr) SDL_DestroyWindow(fenetre);
    fenetre = nullptr;
    // The server's last answers read while they are still ours to judge:
    // SDL gives the X library its first error handler back before it leaves.
    if (sous_x) XSync(affichage_x, False);
    SDL_Quit();
    guet_arrete();
    sous_wayland = false;
    if (sous_x) {
        XSetErrorHandler(erreur_avant);
        XSetIOErrorHandler(erreur_es_avant);
        sous_x = false;
    }
}

// The video driver that opens on the display, in time: the one SDL_Init
// chooses for the drivers asked (empty: SDL's own choice), asked by a child
// process. A display that never answers (an X server stopped, a socket that
// accepts and says nothing, behind a link that drops everything) would
// otherwise hold the program up inside SDL_Init, and whatever the libraries
// have to say goes nowhere near the terminal. The question is asked as soon
// as the module is loaded (while the statistics are read), the answer taken
// when the window opens, within the bound from the question.
struct Sonde {
    pid_t pid = -1;
    int fd = -1;
    long long fin = 0;   // the bound, on monotone_ms()
    std::string pilotes; // the drivers asked
    bool impose = false; // SDL_VIDEODRIVER's choice
};
Sonde sonde;

// The drivers to ask for, from the environment; false when no desktop is announced.
bool pilotes_annonces(std::string& pilotes, bool& impose) {
    const Bureau bureau = bureau_annonce();
    impose = bureau.pilote_impose;
    pilotes.clear();
    if (impose) return true;
    if (!bureau.x11 && !bureau.wayland) return false;
    pilotes = bureau.x11 && bureau.wayland ? "x11,wayland" : bureau.x11 ? "x11" : "wayland";
    return true;
}

void sonde_lance(const std::string& pilotes, bool impose) {
    sonde.pilotes = pilotes;
    sonde.impose = impose;
    int tube[2];
    if (pipe2(tube, O_CLOEXEC) != 0) return;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(tube[0]);
        close(tube[1]);
        return;
    }
    if (pid == 0) {
        // Never outlives the program, even stuck on a display that says nothing;
        // leaves no core file where SDL dies on a display it does not expect.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const rlimit sans_core{0, 0};
        setrlimit(RLIMIT_CORE, &sans_core);
        if (getppid() != parent) _exit(1);
        // Our handlers give the terminal back: not the child's business.
        for (int sig = 1; sig < NSIG; ++sig)
            std::signal(sig, SIG_DFL);
        sigset_t aucun;
        sigemptyset(&aucun);
        sigprocmask(SIG_SETMASK, &aucun, nullptr);
        const int nul = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            dup2(nul, fd);
        close(tube[0]);
        if (!impose) SDL_SetHint(SDL_HINT_VIDEODRIVER, pilotes.c_str());
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        const char* pilote = SDL_Init(SDL_INIT_VIDEO) == 0 ? SDL_GetCurrentVideoDriver() : nullptr;
        if (pilote != nullptr) (void)!write(tube[1], pilote, std::strlen(pilote));
        _exit(pilote != nullptr ? 0 : 1); // SDL and the display are the child's: left as they are
    }
    close(tube[1]);
    sonde.pid = pid;
    sonde.fd = tube[0];
    sonde.fin = monotone_ms() + ATTENTE_AFFICHAGE_MS;
}

// The probe's answer, the child then gone; empty when none came in time.
std::string sonde_reponse() {
    if (sonde.pid < 0) return {};
    std::string pilote;
    char lu[64];
    for (;;) {
        const long long reste = sonde.fin - monotone_ms();
        pollfd p{sonde.fd, POLLIN, 0};
        const int n = poll(&p, 1, reste > 0 ? static_cast<int>(reste) : 0);
        if (n < 0 && errno == EINTR) continue;
        const ssize_t k = n > 0 ? read(sonde.fd, lu, sizeof lu) : 0;
        if (k < 0 && errno == EINTR) continue;
        if (k > 0 && pilote.size() < 64) {
            pilote.append(lu, static_cast<std::size_t>(k));
            continue; // to its end: the child's exit closes the pipe
        }
        if (n > 0 && k == 0) break; // all of it
        pilote.clear();             // failed, or still waiting
        break;
    }
    close(sonde.fd);
    kill(sonde.pid, SIGKILL);
    while (waitpid(sonde.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    sonde.pid = sonde.fd = -1;
    return pilote;
}

#if defined(SDL_VIDEO_DRIVER_WAYLAND)
// The Wayland connection's socket, asked of the client library that SDL
// loaded (never loaded here for it); -1 when it is not there.
int prise_wayland(wl_display* d) {
    void* bibliotheque = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (bibliotheque == nullptr) return -1;
    using Prise = int (*)(wl_display*);
    const auto prise = reinterpret_cast<Prise>(dlsym(bibliotheque, "wl_display_get_fd"));
    const int fd = prise != nullptr && d != nullptr ? prise(d) : -1;
    dlclose(bibliotheque);
    return fd;
}
#endif

bool fenetre_demarre(const std::string& pilote_vu);

bool fenetre_ouvre() {
    // Only where a desktop says it is there: never the screen of a text
    // console (nor, over SSH without X forwarding, the remote machine's), and
    // no library message on the terminal when there is none. SDL_VIDEODRIVER
    // in the environment still has the last word.
    std::string pilotes;
    bool impose = false;
    if (!pilotes_annonces(pilotes, impose)) return false;
    // Every display asked the same way, with the same bound (the question
    // asked at the module's loading if the environment is still the same);
    // then the one that answered is the one opened.
    if (sonde.pid >= 0 && (sonde.pilotes != pilotes || sonde.impose != impose)) sonde_reponse();
    if (sonde.pid < 0) sonde_lance(pilotes, impose);
    const std::string pilote_vu = sonde_reponse();
    if (pilote_vu.empty()) return false;
    // What the display's libraries say on the error stream as they start
    // (a decoration library without its plugins...) is not for the terminal.
    const int erreurs = isatty(STDERR_FILENO) ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
    const int nul = erreurs >= 0 ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    if (nul >= 0) {
        dup2(nul, STDERR_FILENO);
        close(nul);
    }
    const bool ouverte = fenetre_demarre(pilote_vu);
    if (erreurs >= 0) {
        if (nul >= 0) dup2(erreurs, STDERR_FILENO);
        close(erreurs);
    }
    return ouverte;
}

bool fenetre_demarre(const std::string& pilote_vu) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, pilote_vu.c_str());
    // Our signal handlers give the terminal back: SDL must not replace them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();
        return false;
    }
    // The picture is composed here: X's plain shared-memory image is the
    // cheapest way to the screen (a 3D renderer would only copy it once more,
    // and in software under a virtual display). Elsewhere SDL knows best.
    const char* pilote = SDL_GetCurrentVideoDriver();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION,
                pilote != nullptr && std::strcmp(pilote, "x11") == 0 ? "0" : nullptr);
    fenetre = SDL_CreateWindow("toupie", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               FACTEUR * LARGEUR_VGA, FACTEUR * HAUTEUR_43, SDL_WINDOW_RESIZABLE);
    if (fenetre == nullptr) {
        libere();
        return false;
    }
    SDL_SetWindowMinimumSize(fenetre, LARGEUR_VGA, HAUTEUR_43);
    // The program's icon for the task bar (_NET_WM_ICON under X); SDL copies it.
    if (SDL_Surface* icone = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(ICONE), COTE_ICONE, COTE_ICONE, 32, 4 * COTE_ICONE,
            SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(fenetre, icone);
        SDL_FreeSurface(icone);
    }
    if (SDL_GetWindowSurface(fenetre) == nullptr) {
        libere();
        return false;
    }
    SDL_StopTextInput(); // key presses are all we want
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sous_x && !sous_wayland && SDL_GetWindowWMInfo(fenetre, &info)) {
        if (info.subsystem == SDL_SYSWM_X11) {
            affichage_x = info.info.x11.display;
            erreur_avant = XSetErrorHandler(erreur_x);
            erreur_es_avant = XSetIOErrorHandler(erreur_es_x);
            sous_x = true;
            guet_commence(XConnectionNumber(affichage_x));
        }
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
        if (info.subsystem == SDL_SYSWM_WAYLAND) {
            sous_wayland = true;
            guet_commence(prise_wayland(info.info.wl.display));
        }
#endif
    }
    perdue = connexion_x = false;
    touche = false;
    expose = true;
    cadre.entier = true;
    return true;
}

bool montre_sous_garde(const char* memoire, const Palette& palette);

// Every call into SDL during the animation comes back here if the X
// connection goes away under it, and returns if the display stops answering.
template <typename F> bool garde(F f) {
    if (connexion_x) return false;
    if (sigsetjmp(retour_x, 1) != 0) {
        guet_arme(false);
        retour_pret = false;
        return false;
    }
    retour_pret = true;
    guet_arme(true);
    const bool r = f();
    const bool coupe = guet_arme(false);
    retour_pret = false;
    if (coupe) {
        // Its window is as good as gone, and the X connection not to be touched again.
        perdue = true;
        connexion_x = sous_x;
    }
    return r && !coupe;
}

bool fenetre_montre(const char* memoire, const Palette& palette) {
    if (perdue) return false;
    return garde([&] { return montre_sous_garde(memoire, palette); });
}

bool montre_sous_garde(const char* memoire, const Palette& palette) {
    pompe();
    SDL_Surface* s = SDL_GetWindowSurface(fenetre); // a new one after a resize
    if (s == nullptr) return false;
    if (s->w != cadre.largeur || s->h != cadre.hauteur || s->pixels != pixels_vus) {
        dispose(s->w, s->h);
        if (intermediaire != nullptr) SDL_FreeSurface(intermediaire);
        intermediaire = nullptr;
    }
    pixels_vus = s->pixels;
    SDL_Surface* cible = s;
    if (!octets_alignes(s->format)) {
        if (intermediaire == nullptr) {
            intermediaire =
                SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_XRGB8888);
            if (intermediaire == nullptr) return false;
            cadre.entier = true;
        }
        cible = intermediaire;
    }
    if (SDL_MUSTLOCK(cible) && SDL_LockSurface(cible) != 0) return false;
    SDL_Rect zone = peint(cible, reinterpret_cast<const unsigned char*>(memoire), palette);
    if (SDL_MUSTLOCK(cible)) SDL_UnlockSurface(cible);
    if (cible != s && zone.w > 0) {
        SDL_Rect z = zone;
        SDL_BlitSurface(cible, &z, s, &z);
    }
    if (expose) { // the window shows again what its pixels hold
        expose = false;
        zone = SDL_Rect{0, 0, s->w, s->h};
    }
    // Only what changed goes to the display: less to copy on both sides.
    return zone.w == 0 || SDL_UpdateWindowSurfaceRects(fenetre, &zone, 1) == 0;
}

bool fenetre_touche() {
    if (!perdue)
        garde([] {
            pompe();
            return true;
        });
    return touche || perdue;
}

void fenetre_ferme() {
    libere();
}

} // namespace

const Afficheur afficheur_fenetre{"fenetre", fenetre_ouvre, fenetre_montre, fenetre_touche,
                                  fenetre_ferme};

void fenetre_prepare() {
    std::string pilotes;
    bool impose = false;
    if (sonde.pid < 0 && fenetre == nullptr && pilotes_annonces(pilotes, impose))
        sonde_lance(pilotes, impose);
}

bool fenetre_capture(std::vector<std::uint32_t>& pixels, int& largeur, int& hauteur) {
    SDL_Surface* s = fenetre != nullptr ? SDL_GetWindowSurface(fenetre) : nullptr;
    if (s == nullptr) return false;
    largeur = s->w;
    hauteur = s->h;
    pixels.assign(static_cast<std::size_t>(largeur) * static_cast<std::size_t>(hauteur), 0);
    return SDL_ConvertPixels(largeur, hauteur, s->format->format, s->pixels, s->pitch,
                             SDL_PIXELFORMAT_ARGB8888, pixels.data(), largeur * 4) == 0;
}

void* fenetre_sdl() {
    return fenetre;
}

} // namespace toupie::plateforme
