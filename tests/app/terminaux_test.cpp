// The viewer in the real terminals users have, each under a virtual X server
// and typed through as a user would: the picture found on a screenshot from
// the screen alone is the frame at the angle shown, nearest-scaled, within the
// terminal's rounding, with the border's colour around it; after the end the
// terminal is as it was: its settings, its main screen and its cursor as it
// reports them, its title and the multiplexer's, no picture left.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/image.h"
#include "geometry/vecteur.h"
#include "model/asc.h"
#include "platform/terminal/couleurs_256.h"
#include "platform/vga.h"
#include "render/dessin.h"
#include "render/tampon.h"
#include "tests/support/ecran_x.h"
#include "tests/support/image_ecran.h"
#include "tests/support/niveaux.h"
#include "tests/support/terminal.h"
#include "tests/support/weston.h"

namespace toupie {
namespace {

using namespace std::chrono_literals;
using test::Boite;
using test::Capture;
using test::Dossier;
using test::Grille;
using test::Trame;

// Every frame of the cube, as a terminal of 24-bit colour shows it, and as
// one of 256 colours does (the entry the viewer picks, in the standard palette).
const std::vector<Trame>& trames(bool couleurs_256) {
    static std::vector<Trame> vraies, indexees;
    if (vraies.empty()) {
        loadASC(TOUPIE_MODELS_DIR "/cube.asc");
        preparepal();
        precalc();
        normalise(&lumiere);
        const auto& p = palette_dac();
        std::uint32_t couleur[256], couleur_256[256];
        for (int i = 0; i < 256; ++i) {
            const int r = test::NIVEAU_8[p[i][0]], g = test::NIVEAU_8[p[i][1]],
                      b = test::NIVEAU_8[p[i][2]];
            couleur[i] = std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
            int rgb[3];
            plateforme::couleur_256(plateforme::index_256(r, g, b), rgb);
            couleur_256[i] =
                std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | std::uint32_t(rgb[2]);
        }
        for (int a = 0; a < 360; ++a) {
            compose_image(static_cast<std::int16_t>(a));
            Trame v(LARGEUR_VGA * HAUTEUR_VGA), w(v.size());
            for (std::size_t i = 0; i < v.size(); ++i) {
                const auto k = static_cast<unsigned char>(virtuel[i]);
                v[i] = couleur[k];
                w[i] = couleur_256[k];
            }
            vraies.push_back(std::move(v));
            indexees.push_back(std::move(w));
        }
    }
    return couleurs_256 ? indexees : vraies;
}

// The colours of the 24-bit frames that no entry of the 256-colour palette gives.
const std::set<std::uint32_t>& couleurs_des_24_bits() {
    static std::set<std::uint32_t> seules;
    if (seules.empty()) {
        std::set<std::uint32_t> indexees;
        for (const Trame& t : trames(true))
            indexees.insert(t.begin(), t.end());
        for (const Trame& t : trames(false))
            for (const auto c : t)
                if (!indexees.contains(c)) seules.insert(c);
    }
    return seules;
}

// A command's standard output.
std::string sortie_de(const std::string& cmd) {
    std::string s;
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr) return s;
    char t[4096];
    for (std::size_t n; (n = std::fread(t, 1, sizeof t, f)) > 0;)
        s.append(t, n);
    pclose(f);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

bool existe(const std::string& chemin) {
    struct stat s = {};
    return stat(chemin.c_str(), &s) == 0;
}

// Waits for `condition`, looking again every 20 ms, at most `delai`.
bool attend(const std::function<bool()>& condition, std::chrono::milliseconds delai) {
    const auto fin = std::chrono::steady_clock::now() + delai;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= fin) return false;
        std::this_thread::sleep_for(20ms);
    }
}

// The process waits for a key: blocked reading its terminal, or polling it.
bool attend_une_touche(int pid) {
    const std::string s = test::lit_fichier("/proc/" + std::to_string(pid) + "/syscall");
    std::istringstream in(s);
    long numero = -1;
    std::string premier;
    in >> numero >> premier;
    if (numero == SYS_read) return premier == "0x0";
    for (const long n : {
#ifdef SYS_poll
             long(SYS_poll),
#endif
#ifdef SYS_select
             long(SYS_select),
#endif
             long(SYS_ppoll), long(SYS_pselect6)})
        if (numero == n) return true;
    return false;
}

long lectures(int pid) { // read calls made so far
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string mot;
    long n = -1;
    while (in >> mot)
        if (mot == "syscr:") in >> n;
    return n;
}

// A screenshot that holds still: two alike in a row.
std::optional<Capture> capture_stable(const std::string& display, const Dossier& d) {
    auto avant = test::capture(display, d);
    for (int i = 0; i < 50 && avant; ++i) {
        std::this_thread::sleep_for(40ms);
        auto apres = test::capture(display, d);
        if (!apres) return apres;
        if (apres->pixels == avant->pixels) return apres;
        avant = std::move(apres);
    }
    return avant;
}

enum class Multiplexeur { aucun, tmux, screen };

struct CasTerminal {
    const char* nom = "";
    const char* taille_x = "640x480";   // the virtual screen
    std::vector<std::string> argv = {}; // the terminal, up to the command it runs
    std::vector<std::string> env = {};  // the terminal's environment, beside the test's own
    const char* classe = "";            // its window's class, for xdotool
    Grille grille = Grille::pixels;
    int ecart = 0;                 // what the terminal's colour rounding may give
    bool couleurs_256 = false;     // the terminal is told 256 colours only
    std::uint32_t fond = 0xFFFFFF; // its background
    Multiplexeur multiplexeur = Multiplexeur::aucun;
    const char* locale = "C.UTF-8";
    int pixels_min = 0;        // the window is at least this wide and high
    bool peut_manquer = false; // may open no window under Xvfb (OpenGL, Qt)
    int marge = 24; // the window's pixels that the text may leave unused: margins, scroll bar
    const char* programme =
        nullptr;                 // the terminal itself, when argv[0] starts it (dbus-run-session)
    const char* executer = "-e"; // the option before the command it runs
    bool commande_en_un = false; // the command given as one argument
    int sixel_max = 0;           // the largest sixel picture it draws, when not the window
    // Its window holds a header bar of its own (GTK's client-side decorations) or
    // a border in the background's colour: the cells around the picture are not
    // all of the window.
    bool barre_dans_la_fenetre = false;
    int mode_sixel = 0; // DECSDM as the user had it (1 set, 2 reset), found so at the end
    // The resizes during the animation, of smaller, larger and the whole screen.
    int redimensions = 3;
    // It shows rows of different frames at once (no synchronized output, a redraw
    // when its output pauses): its colours are looked at, not a whole frame.
    bool couleurs_seules = false;
    // A Wayland client, in weston shown in the X server (of taille_x, weston's
    // output): typed at through weston's window (classe), resized with weston's
    // bindings, its window found on the screen by the colour of its frame.
    bool wayland = false;
};

void PrintTo(const CasTerminal& c, std::ostream* os) {
    *os << c.nom;
}

std::string nom_du_cas(const testing::TestParamInfo<CasTerminal>& i) {
    return i.param.nom;
}

const std::vector<std::string> XTERM_BLANC = {"xterm", "-bg", "white", "-fg", "black"};

std::vector<std::string> avec(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> xterm(std::vector<std::string> options) {
    return avec(XTERM_BLANC, options);
}

// kitty in a window of that size; it needs OpenGL, in software under Xvfb.
CasTerminal kitty(const char* nom, const char* ecran, int largeur, int hauteur) {
    return {.nom = nom,
            .taille_x = ecran,
            .argv = {"kitty", "-o", "background=#ffffff", "-o", "foreground=#000000", "-o",
                     "initial_window_width=" + std::to_string(largeur), "-o",
                     "initial_window_height=" + std::to_string(hauteur), "-o",
                     "remember_window_size=no"},
            .env = {"LIBGL_ALWAYS_SOFTWARE=1"},
            .classe = "kitty",
            .grille = Grille::pixels,
            .pixels_min = std::min(largeur, hauteur) > 1000 ? 1001 : 0,
            .peut_manquer = true};
}

// A VTE terminal (GNOME's, Tilix, Xfce's, LXDE's) on a session bus of its own,
// at 80x24 on a screen of 1920x1080. Its text area alone tells its cells.
CasTerminal vte(const char* nom, std::vector<std::string> argv, const char* classe,
                const char* executer, bool en_un, std::uint32_t fond, int marge = 40) {
    const bool barre = fond == 0xFFFFFF; // GNOME's and Tilix's windows
    return {.nom = nom,
            .taille_x = "1920x1080",
            .argv = avec({"dbus-run-session", "--"}, argv),
            .env = {"NO_AT_BRIDGE=1"},
            .classe = classe,
            .grille = Grille::demi_blocs,
            .fond = fond,
            .marge = marge,
            .programme = nullptr,
            .executer = executer,
            .commande_en_un = en_un,
            .barre_dans_la_fenetre = barre};
}

// foot's frame (its title bar and border, its own on Wayland) in a colour that
// no frame of the cube has: its window is told by it on the screen.
constexpr std::uint32_t CADRE_FOOT = 0xE0107F;

// foot under weston, on a white background, at its own start size.
CasTerminal foot() {
    char cadre[16];
    std::snprintf(cadre, sizeof cadre, "ff%06x", static_cast<unsigned>(CADRE_FOOT));
    return {.nom = "foot",
            .taille_x = "1920x1080",
            // No configuration file but the options here.
            .argv = {"foot", "--config=/dev/null", "-o", "colors.background=ffffff", "-o",
                     "colors.foreground=000000", "-o", "csd.preferred=client", "-o",
                     std::string("csd.color=") + cadre, "-o", "csd.border-width=2"},
            .classe = "Weston",
            .grille = Grille::pixels,
            .ecart = 2,      // sixel's colours in percent, which foot truncates
            .mode_sixel = 2, // sixel scrolling, as it starts
            .wayland = true};
}

// weston's configuration: no panel, a plain grey desktop.
constexpr const char* WESTON_INI = "[shell]\n"
                                   "panel-position=none\n"
                                   "background-color=0xff404040\n";

// foot's text area on the screen: inside its frame, below its title bar (its
// title at the left, its buttons at the right: its middle is plain). Maximised,
// foot draws no border and its window reaches the output's edges.
std::optional<Boite> fenetre_foot(const Capture& c, const Boite& sortie) {
    const Boite b = test::boite_si(c, sortie, [](std::uint32_t p) { return p == CADRE_FOOT; });
    if (b.largeur < 100 || b.hauteur < 10) return std::nullopt;
    const int mx = b.x0 + b.largeur / 2;
    int y = b.y0;
    while (y < b.y0 + b.hauteur && c.at(mx, y) == CADRE_FOOT)
        ++y;
    if (y >= sortie.y0 + sortie.hauteur) return std::nullopt;
    int bord = 0;
    while (bord < b.largeur / 2 && c.at(b.x0 + bord, y) == CADRE_FOOT)
        ++bord;
    if (bord > 0) return Boite{b.x0 + bord, y, b.largeur - 2 * bord, b.y0 + b.hauteur - bord - y};
    return Boite{b.x0, y, b.largeur, sortie.y0 + sortie.hauteur - y};
}

// xdotool's commands that bring the pointer into weston's output at x, y from
// outside it: weston follows the pointer only from an entry on. It is parked
// at the output's top left corner, as weston keeps drawing its sprite: there
// on the desktop or on a maximised window's title bar, never on the picture
// (the X server starts the pointer in the screen's middle).
std::string entre(const Boite& sortie, int x, int y) {
    return " mousemove " + std::to_string(sortie.x0 + sortie.largeur + 20) + " " +
           std::to_string(sortie.y0 + sortie.hauteur + 20) + " sleep 0.1 mousemove " +
           std::to_string(x) + " " + std::to_string(y) + " sleep 0.1";
}
std::string gare(const Boite& sortie) {
    return entre(sortie, sortie.x0, sortie.y0);
}

// A drag with weston's bindings, the Super key held: button 1 moves the
// window, button 3 resizes it from the corner nearest to where it starts.
bool glisse(const std::string& display, const Boite& sortie, int bouton, int x, int y, int dx,
            int dy) {
    const std::string b = std::to_string(bouton);
    return test::xdotool(display, "search --onlyvisible --class Weston windowfocus --sync" +
                                      entre(sortie, x, y) + " keydown super mousedown " + b +
                                      " sleep 0.1 mousemove " + std::to_string(x + dx) + " " +
                                      std::to_string(y + dy) + " sleep 0.1 mouseup " + b +
                                      " keyup super" + gare(sortie));
}

const CasTerminal cas_terminaux[] = {
    {.nom = "xterm_demi_blocs_24_bits",
     .taille_x = "1920x1080",
     .argv = xterm({"-geometry", "80x24+0+0"}),
     .classe = "xterm",
     .grille = Grille::demi_blocs},
    {.nom = "xterm_vt340_80x24",
     .taille_x = "1920x1080",
     .argv =
         xterm({"-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-geometry", "80x24+0+0"}),
     .classe = "xterm",
     .grille = Grille::pixels,
     .ecart = 1,
     .sixel_max = 1000},
    {.nom = "xterm_vt340_plus_de_1000_pixels",
     .taille_x = "1600x1400",
     .argv =
         xterm({"-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-geometry", "200x90+0+0"}),
     .classe = "xterm",
     .grille = Grille::pixels,
     .ecart = 1,
     .pixels_min = 1001,
     .sixel_max = 1000},
    // Sixel scrolling off (DECSDM set): images drawn at the top left corner
    // unless the picture sets the mode it needs; the user's given back.
    {.nom = "xterm_vt340_sans_defilement_sixel",
     .taille_x = "1920x1080",
     .argv = xterm({"-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-xrm",
                    "XTerm*sixelScrolling: false", "-geometry", "80x24+0+0"}),
     .classe = "xterm",
     .grille = Grille::pixels,
     .ecart = 1,
     .sixel_max = 1000,
     .mode_sixel = 1},
    // Sixel with the VT340's 16 registers only: half blocks.
    {.nom = "xterm_16_registres",
     .taille_x = "640x480",
     .argv =
         xterm({"-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 16", "-geometry", "80x24+0+0"}),
     .classe = "xterm",
     .grille = Grille::demi_blocs},
    {.nom = "mlterm_fond_blanc",
     .taille_x = "1920x1080",
     .argv = {"mlterm", "-bg", "white", "-fg", "black", "-g", "80x24"},
     .classe = "mlterm",
     .grille = Grille::pixels,
     .ecart = 2},
    {.nom = "mlterm_fond_noir",
     .taille_x = "1920x1080",
     .argv = {"mlterm", "-bg", "black", "-fg", "white", "-g", "80x24"},
     .classe = "mlterm",
     .grille = Grille::pixels,
     .ecart = 2,
     .fond = 0x000000},
    kitty("kitty_petit", "1920x1080", 640, 480),
    kitty("kitty_grand", "1600x1200", 1400, 1100),
    // Qt on X without a session bus; a fixed title, not the running program's name.
    {.nom = "konsole",
     .taille_x = "1920x1080",
     .argv = {"konsole", "--nofork", "--hide-menubar", "--hide-tabbar", "-p",
              "LocalTabTitleFormat=toupie", "-p", "RemoteTabTitleFormat=toupie"},
     .env = {"QT_QPA_PLATFORM=xcb"},
     .classe = "konsole",
     .grille = Grille::pixels,
     .fond = 0x232627,
     .peut_manquer = true},
    // The multiplexers in an xterm that says its 256 colours; no 24-bit colour inside.
    {.nom = "tmux_dans_xterm",
     .taille_x = "640x480",
     .argv = xterm({"-tn", "xterm-256color", "-geometry", "80x24+0+0"}),
     .classe = "xterm",
     .grille = Grille::demi_blocs,
     .couleurs_256 = true,
     .multiplexeur = Multiplexeur::tmux},
    {.nom = "screen_dans_xterm",
     .taille_x = "640x480",
     .argv = xterm({"-tn", "xterm-256color", "-geometry", "80x24+0+0"}),
     .classe = "xterm",
     .grille = Grille::demi_blocs,
     .couleurs_256 = true,
     .multiplexeur = Multiplexeur::screen},
    // No UTF-8: blanks on coloured backgrounds, one pixel a cell.
    {.nom = "xterm_locale_non_utf8",
     .taille_x = "640x480",
     .argv = xterm({"-geometry", "80x24+0+0"}),
     .env = {"LANG=C", "LC_ALL=C"},
     .classe = "xterm",
     .grille = Grille::cellules,
     .locale = "C"},
    vte("gnome_terminal", {"gnome-terminal", "--wait", "--geometry=80x24+0+0"}, "gnome-terminal",
        "--", false, 0xFFFFFF),
    vte("xfce4_terminal", {"xfce4-terminal", "--disable-server", "--geometry=80x24+0+0"},
        "xfce4-terminal", "-x", false, 0x000000),
    vte("tilix", {"tilix", "--geometry=80x24+0+0"}, "tilix", "-e", true, 0xFFFFFF,
        120), // its header bar in the window
    vte("lxterminal", {"lxterminal", "--geometry=80x24"}, "lxterminal", "-e", true, 0x000000),
    // rxvt-unicode and zutty draw 24-bit colour without saying so in their
    // answers: rxvt-unicode's TERM tells it, zutty's ZUTTY_VERSION.
    {.nom = "rxvt_unicode",
     .taille_x = "1920x1080",
     .argv = {"urxvt", "-bg", "white", "-fg", "black", "-geometry", "80x24+0+0"},
     .classe = "URxvt",
     .grille = Grille::demi_blocs,
     .barre_dans_la_fenetre = true, // its inner border in its own background
     // Made smaller only: it has no synchronized output and draws what it has
     // read when its refresh comes. In larger windows on two loaded cores it
     // fell behind and showed no whole frame in 30 s: maximised (320x83 cells)
     // in one run of twelve, at 256x62 in one of ten with four tests at once.
     .redimensions = 1},
    {.nom = "zutty",
     .taille_x = "1920x1080",
     .argv = {"zutty"},
     .env = {"LIBGL_ALWAYS_SOFTWARE=1"},
     .classe = "Zutty",
     .grille = Grille::demi_blocs,
     .fond = 0x000000,
     .peut_manquer = true},
    // st draws 24-bit colour and says so by no more than its TERM.
    {.nom = "st",
     .taille_x = "1920x1080",
     .argv = {"st", "-g", "80x24+0+0"},
     .classe = "st-256color",
     .grille = Grille::demi_blocs,
     .fond = 0x000000,
     .redimensions = 0,
     .couleurs_seules = true},
    // alacritty, like st, draws 24-bit colour and says so by its TERM alone, and
    // draws the half block from its font, anti-aliased: its colours are looked at.
    {.nom = "alacritty",
     .taille_x = "1920x1080",
     .argv = {"alacritty", "-o", "colors.primary.background=\"#000000\"", "-o",
              "window.dimensions.columns=80", "-o", "window.dimensions.lines=24"},
     .env = {"LIBGL_ALWAYS_SOFTWARE=1"},
     .classe = "Alacritty",
     .grille = Grille::demi_blocs,
     .fond = 0x000000,
     .peut_manquer = true,
     .redimensions = 0,
     .couleurs_seules = true},
    // xterm without direct colour, asked for its capabilities: it says RGB=-1
    // and reads a 24-bit colour back as an index: 256 colours.
    {.nom = "xterm_sans_couleur_directe",
     .taille_x = "640x480",
     .argv = xterm({"-xrm", "XTerm*allowTcapOps: true", "-xrm", "XTerm*directColor: false",
                    "-geometry", "80x24+0+0"}),
     .classe = "xterm",
     .grille = Grille::demi_blocs,
     .couleurs_256 = true},
    {.nom = "xterm_40x12",
     .taille_x = "640x480",
     .argv = xterm({"-geometry", "40x12+0+0"}),
     .classe = "xterm",
     .grille = Grille::demi_blocs},
    foot(),
};

class TerminalReel : public testing::TestWithParam<CasTerminal> {};

// The script the terminal runs: the settings before and after, the viewer's
// process id, its exit status; then it stays, so the window does.
std::string script(const CasTerminal& c, const Dossier& d) {
    const std::string& p = d.chemin();
    return "cd " + p +
           "\n"
           // The settings once the terminal has made them (VTE sets IUTF8 a moment
           // after its shell starts).
           "a=$(stty -g); sleep 0.2; b=$(stty -g)\n"
           "while [ \"$a\" != \"$b\" ]; do a=$b; sleep 0.2; b=$(stty -g); done\n"
           "echo \"$b\" > avant.tmp && mv avant.tmp avant\n"
           "sh -c 'echo $$ > pid.tmp && mv pid.tmp pid && exec env -u DISPLAY -u WAYLAND_DISPLAY "
           "-u COLORTERM "
           "LC_ALL=" +
           c.locale +
           " " TOUPIE_BIN "'\n"
           "echo $? > statut\n"
           "stty -g > apres.tmp\n"
           // The screen and the cursor, as the terminal says: until it is silent for 0.5 s.
           "stty raw -echo min 0 time 5\n"
           "printf '\\033[?1049$p\\033[?25$p\\033[?80$p\\033[c'\n"
           "cat > modes\n"
           "stty \"$(cat apres.tmp)\"\n"
           "mv apres.tmp apres\n"
           "exec sleep 600\n";
}

// The modes the terminal reports after the end (DECRPM), from the answers the
// script read: 1 set, 2 reset, 0 when the terminal said nothing of it.
int mode_rapporte(const std::string& reponses, int mode) {
    const std::string debut = "\x1b[?" + std::to_string(mode) + ";";
    const std::size_t i = reponses.find(debut);
    if (i == std::string::npos || i + debut.size() + 2 >= reponses.size()) return 0;
    return reponses.compare(i + debut.size() + 1, 2, "$y") == 0 ? reponses[i + debut.size()] - '0'
                                                                : 0;
}

// The terminal's background in the whole cells around a picture of cells.
long fond_autour_des_cellules(const Capture& c, const Boite& f, const test::Trouvee& t,
                              std::uint32_t fond) {
    const Boite& b = t.boite;
    const int cl = t.cellule_l, ch = t.cellule_h;
    const int gauche = b.x0 - (b.x0 - f.x0) / cl * cl;
    const int droite = b.x0 + b.largeur + (f.x0 + f.largeur - b.x0 - b.largeur) / cl * cl;
    const int haut = b.y0 - (b.y0 - f.y0) / ch * ch;
    const int bas = b.y0 + b.hauteur + (f.y0 + f.hauteur - b.y0 - b.hauteur) / ch * ch;
    long n = 0;
    for (int y = haut; y < bas; ++y)
        for (int x = gauche; x < droite; ++x)
            if (c.at(x, y) == fond) ++n;
    return n;
}

// Around a picture of pixels, whose cells are not known: from each side of the
// picture out to the window's edge, through its middle, the pixels of the
// terminal's background past what its margin and a part of a cell may leave.
long fond_autour_des_pixels(const Capture& c, const Boite& f, const Boite& b, std::uint32_t fond) {
    constexpr int MARGE = 26;
    const int mx = b.x0 + b.largeur / 2, my = b.y0 + b.hauteur / 2;
    long n = 0;
    const auto chemin = [&](int x, int y, int dx, int dy) {
        long k = 0;
        for (; x >= f.x0 && x < f.x0 + f.largeur && y >= f.y0 && y < f.y0 + f.hauteur;
             x += dx, y += dy)
            if (c.at(x, y) == fond) ++k;
        if (k > MARGE) n += k;
    };
    chemin(b.x0 - 1, my, -1, 0);
    chemin(b.x0 + b.largeur, my, 1, 0);
    chemin(mx, b.y0 - 1, 0, -1);
    chemin(mx, b.y0 + b.hauteur, 0, 1);
    return n;
}

// A screenshot kept beside the test, to look at after a failure.
std::string sauve(const Capture& c, const CasTerminal& cas, const char* quand) {
    const std::string f =
        std::filesystem::absolute("TerminalReel_" + std::string(cas.nom) + "_" + quand + ".ppm")
            .string();
    return test::ecrit_ppm(c, f) ? f : "(not written)";
}

struct Nettoyage { // commands run however the test ends
    std::vector<std::string> commandes;
    ~Nettoyage() {
        for (const auto& c : commandes)
            (void)!std::system(c.c_str());
    }
};

TEST_P(TerminalReel, LaTrameALAngleMontreEtLeTerminalRenduTelQuIlEtait) {
    const CasTerminal& cas = GetParam();
    const std::string programme = cas.programme                       ? cas.programme
                                  : cas.argv[0] == "dbus-run-session" ? cas.argv[2]
                                                                      : cas.argv[0];
    if (!test::outil(programme.c_str()) || !test::outil(cas.argv[0].c_str()) ||
        !test::outil("xdotool") || !test::outil("xwd"))
        GTEST_SKIP() << programme << ", " << cas.argv[0] << ", xdotool or xwd missing";
    if (cas.multiplexeur == Multiplexeur::tmux && !test::outil("tmux")) GTEST_SKIP() << "no tmux";
    if (cas.multiplexeur == Multiplexeur::screen && !test::outil("screen"))
        GTEST_SKIP() << "no screen";
    // The X server, or weston's, whose output is of the screen's size.
    std::optional<test::ServeurX> serveur_x;
    std::optional<test::Weston> weston;
    Boite sortie; // weston's output, its X window
    if (cas.wayland) {
        int l = 0, h = 0;
        std::sscanf(cas.taille_x, "%dx%d", &l, &h);
        weston.emplace(l, h, WESTON_INI);
        if (!weston->pret()) GTEST_SKIP() << weston->raison();
        const auto s = test::fenetre(weston->display_x(), "Weston");
        ASSERT_TRUE(s) << "no window of weston's on its X server";
        sortie = *s;
        ASSERT_TRUE(test::xdotool(weston->display_x(), gare(sortie))); // off foot's window
    } else {
        serveur_x.emplace(cas.taille_x);
        ASSERT_FALSE(serveur_x->display.empty());
    }
    const std::string display = cas.wayland ? weston->display_x() : serveur_x->display;
    Dossier d;
    d.copie(TOUPIE_MODELS_DIR "/cube.asc", "cube.asc");
    const std::string p = d.chemin();
    d.ecrit("lance.sh", script(cas, d));
    // Nothing of the machine's user: a home, settings and runtime folder of the test's own.
    std::vector<std::string> env = {"HOME=" + p, "XDG_CONFIG_HOME=" + p + "/config",
                                    "XDG_RUNTIME_DIR=" + p, "LANG=C.UTF-8",
                                    "SCREENDIR=" + p + "/s"};
    env.insert(env.end(), cas.env.begin(), cas.env.end());
    if (cas.wayland) { // the compositor's runtime folder, made for the test too
        for (const auto& [nom, valeur] : weston->environnement())
            if (valeur && nom != "ASAN_OPTIONS") // the viewer's leaks counted
                env.push_back(nom + "=" + *valeur);
    }
    std::vector<std::string> argv = cas.argv;
    Nettoyage nettoyage;
    const std::string tmux = "tmux -S " + p + "/tmux.sock";
    const std::string session = "toupie" + std::to_string(getpid());
    if (cas.multiplexeur == Multiplexeur::tmux) {
        argv = avec(argv, {"-e", "tmux", "-S", p + "/tmux.sock", "-f", "/dev/null", "new-session",
                           "sh " + p + "/lance.sh"});
        nettoyage.commandes.push_back(tmux + " kill-server >/dev/null 2>&1");
    } else if (cas.multiplexeur == Multiplexeur::screen) {
        mkdir((p + "/s").c_str(), 0700);
        argv = avec(argv, {"-e", "screen", "-S", session, "sh", p + "/lance.sh"});
        nettoyage.commandes.push_back("SCREENDIR=" + p + "/s screen -S " + session +
                                      " -X quit >/dev/null 2>&1");
    } else {
        argv = cas.commande_en_un ? avec(argv, {cas.executer, "sh " + p + "/lance.sh"})
                                  : avec(argv, {cas.executer, "sh", p + "/lance.sh"});
    }
    const test::TerminalX t(display, argv, env);
    // The terminal's window as it is now: from the X server, or from the screen.
    const auto fenetre = [&]() -> std::optional<Boite> {
        if (!cas.wayland) return test::fenetre(display, cas.classe);
        const auto c = test::capture(display, d);
        return c ? fenetre_foot(*c, sortie) : std::nullopt;
    };
    if (cas.wayland) {
        if (!attend([&] { return fenetre().has_value(); }, 20s)) {
            const auto c = test::capture(display, d);
            FAIL() << cas.nom << " opened no window in weston: "
                   << (c ? sauve(*c, cas, "debut") : "(no screenshot)");
        }
    } else if (!test::xdotool(display,
                              "search --sync --onlyvisible --class " + std::string(cas.classe))) {
        if (cas.peut_manquer) GTEST_SKIP() << cas.nom << " opened no window under Xvfb here";
        FAIL() << cas.nom << " opened no window under Xvfb";
    }
    ASSERT_TRUE(attend([&] { return existe(p + "/pid"); }, 20s)) << "the viewer never started";
    const int pid = std::atoi(test::lit_fichier(p + "/pid").c_str());
    const auto pret = [&] { return attend_une_touche(pid); };
    ASSERT_TRUE(attend(pret, 10s)) << "no menu";
    auto f = fenetre();
    ASSERT_TRUE(f);
    if (cas.pixels_min > 0) {
        ASSERT_TRUE(f->largeur >= cas.pixels_min && f->hauteur >= cas.pixels_min)
            << "a window of " << f->largeur << "x" << f->hauteur;
    }
    const auto titre = [&] {
        return sortie_de("DISPLAY=" + display + " xdotool search --onlyvisible --class " +
                         cas.classe + " getwindowname 2>/dev/null");
    };
    const auto titre_multiplexeur = [&]() -> std::string {
        if (cas.multiplexeur == Multiplexeur::tmux)
            return sortie_de(tmux + " display-message -p '#{pane_title}' 2>/dev/null");
        if (cas.multiplexeur == Multiplexeur::screen)
            return sortie_de("SCREENDIR=" + p + "/s screen -S " + session +
                             " -Q title 2>/dev/null");
        return "";
    };
    const std::string titre_avant = titre(), titre_multiplexeur_avant = titre_multiplexeur();
    // zutty 0.14 polls its X connection and then empties Xlib's queue: keys
    // that Xlib read into that queue while zutty drew wait there until more
    // comes from the X server (seen on loaded cores). A Shift tap every second,
    // which types nothing, brings them. 30 s at most: the whole parallel suite
    // was seen to hold foot in weston past 10 s.
    const auto lit_apres = [&](long avant, const std::function<bool()>& aussi) {
        for (int i = 0; i < 30; ++i) {
            if (attend([&] { return lectures(pid) > avant && aussi(); }, 1s)) return true;
            if (!cas.wayland) (void)test::xdotool(display, "key shift");
        }
        return false;
    };
    long n = lectures(pid);
    ASSERT_TRUE(test::tape(display, cas.classe, "1\n"));
    ASSERT_TRUE(lit_apres(n, pret)) << "no statistics";
    n = lectures(pid);
    ASSERT_TRUE(test::tape(display, cas.classe, "\n"));
    ASSERT_TRUE(lit_apres(n, [] { return true; })) << "the key never came";

    // The animation: screenshots until one shows a frame whole, in the layout
    // that `bonne` takes (as large as the window allows, after a resize).
    const test::Recherche r{cas.grille, cas.ecart};
    const auto& images = trames(cas.couleurs_256);
    // Around the picture the border's colour, not the terminal's background:
    // the pixels of that background there.
    const auto fond_autour = [&](const Capture& c, const Boite& fen, const test::Trouvee& tr) {
        if (cas.fond == 0 || cas.barre_dans_la_fenetre) return 0L;
        return cas.grille == Grille::pixels ? fond_autour_des_pixels(c, fen, tr.boite, cas.fond)
                                            : fond_autour_des_cellules(c, fen, tr, cas.fond);
    };
    const auto cherche = [&](const Boite& fen, const char* quand,
                             const std::function<bool(const test::Trouvee&)>& bonne) {
        test::Trouvee meilleure;
        std::optional<Capture> vue;
        // A screenshot may catch a picture half drawn (a terminal without
        // synchronized output, rxvt-unicode, shows one often on a loaded machine),
        // or the last layout's, whose field is not the window's yet when a sixel
        // picture keeps its largest size: looked at until one is whole and laid
        // out anew, 30 s at most.
        const auto debut = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < debut + 30s) {
            auto c = test::capture(display, d);
            if (!c) break;
            const test::Trouvee tr = test::trouve_image(*c, fen, images, r);
            const bool juste = tr.angle >= 0 && tr.ecarts == 0 && bonne(tr);
            const bool prise = juste && fond_autour(*c, fen, tr) == 0;
            if (juste || (tr.angle >= 0 && (meilleure.angle < 0 || tr.ecarts < meilleure.ecarts))) {
                meilleure = tr;
                vue = std::move(c);
                if (prise) break;
            } else if (!vue) {
                vue = std::move(c);
            }
        }
        if (meilleure.angle < 0 || meilleure.ecarts != 0 || !bonne(meilleure)) {
            const std::string fichier = vue ? sauve(*vue, cas, quand) : "(no screenshot)";
            ADD_FAILURE() << quand
                          << ": no frame matches the screen in the layout expected: best angle "
                          << meilleure.angle << " with " << meilleure.ecarts << " pixels off in "
                          << meilleure.boite.largeur << "x" << meilleure.boite.hauteur << " at "
                          << meilleure.boite.x0 << "," << meilleure.boite.y0 << " (cells of "
                          << meilleure.cellule_l << "x" << meilleure.cellule_h
                          << ") in a window of " << fen.largeur << "x" << fen.hauteur << " at "
                          << fen.x0 << "," << fen.y0 << "; the screen is in " << fichier;
            return;
        }
        const Boite& b = meilleure.boite;
        // 4:3 in the terminal's real pixels, within a grid unit each way.
        const int unite_h =
            cas.grille == Grille::demi_blocs ? meilleure.cellule_h / 2 : meilleure.cellule_h;
        EXPECT_LE(std::abs(b.largeur * 3 - b.hauteur * 4),
                  3 * meilleure.cellule_l + 4 * unite_h + 2)
            << quand << ": " << b.largeur << "x" << b.hauteur << " in cells of "
            << meilleure.cellule_l << "x" << meilleure.cellule_h;
        if (const long clairs = fond_autour(*vue, fen, meilleure); clairs > 0)
            ADD_FAILURE() << quand << ": " << clairs
                          << " pixels of the terminal's background around the picture: "
                          << sauve(*vue, cas, quand);
    };
    if (cas.couleurs_seules) {
        // A face of the cube at least in colours of 24 bits: thousands of pixels.
        const auto& seules = couleurs_des_24_bits();
        long vus = 0;
        std::optional<Capture> vue;
        attend(
            [&] {
                vue = test::capture(display, d);
                if (!vue) return false;
                vus = 0;
                for (int y = f->y0; y < std::min(vue->hauteur, f->y0 + f->hauteur); ++y)
                    for (int xx = f->x0; xx < std::min(vue->largeur, f->x0 + f->largeur); ++xx)
                        if (seules.contains(vue->at(xx, y))) ++vus;
                return vus >= 2000;
            },
            30s);
        EXPECT_GE(vus, 2000) << "pixels in colours of 24 bits; the screen is in "
                             << (vue ? sauve(*vue, cas, "couleurs") : "(no screenshot)");
    } else {
        cherche(*f, "animation", [](const test::Trouvee&) { return true; });
    }

    // Resized during the animation: smaller, larger, then the whole screen.
    // The picture then fills the window one way, but for the margins, the
    // scroll bar and the rounding to cells (sixel leaves the last row free).
    int ecran_l = 0, ecran_h = 0;
    std::sscanf(cas.taille_x, "%dx%d", &ecran_l, &ecran_h);
    struct Taille {
        const char* nom;
        int largeur, hauteur;
        bool coin; // moved to the screen's top left corner
    };
    const Taille tailles[] = {
        {"plus_petit", f->largeur * 2 / 3, f->hauteur * 2 / 3, false},
        {"plus_grand", std::max(f->largeur, ecran_l * 4 / 5), std::max(f->hauteur, ecran_h * 3 / 4),
         false},
        {"maximise", ecran_l, ecran_h, true},
    };
    for (int i = 0; i < cas.redimensions; ++i) {
        const Taille& t = tailles[i];
        if (cas.multiplexeur != Multiplexeur::aucun) break; // the multiplexer's own layout
        const std::string fen = "search --onlyvisible --class " + std::string(cas.classe);
        if (cas.wayland && t.coin) { // weston's own binding
            ASSERT_TRUE(test::xdotool(display, fen + " windowfocus --sync key super+shift+m"));
        } else if (cas.wayland) {
            // Larger: from the output's top left first, where it has room.
            const int dx = sortie.x0 + 64 - f->x0, dy = sortie.y0 + 64 - f->y0;
            if (t.largeur > f->largeur && (dx != 0 || dy != 0)) {
                ASSERT_TRUE(glisse(display, sortie, 1, f->x0 + f->largeur / 2,
                                   f->y0 + f->hauteur / 2, dx, dy));
                const Boite avant = *f;
                ASSERT_TRUE(attend(
                    [&] {
                        f = fenetre();
                        return f && (f->x0 != avant.x0 || f->y0 != avant.y0);
                    },
                    5s))
                    << t.nom << ": the window did not move";
            }
            // Its bottom right corner, by what the text area lacks.
            ASSERT_TRUE(glisse(display, sortie, 3, f->x0 + f->largeur * 5 / 6,
                               f->y0 + f->hauteur * 5 / 6, t.largeur - f->largeur,
                               t.hauteur - f->hauteur))
                << t.nom;
        } else {
            if (t.coin) {
                ASSERT_TRUE(test::xdotool(display, fen + " windowmove %1 0 0"));
            }
            ASSERT_TRUE(test::xdotool(display, fen + " windowsize --sync %1 " +
                                                   std::to_string(t.largeur) + " " +
                                                   std::to_string(t.hauteur)))
                << t.nom;
        }
        std::optional<Boite> g;
        ASSERT_TRUE(attend(
            [&] {
                g = fenetre();
                return g && (g->largeur != f->largeur || g->hauteur != f->hauteur);
            },
            5s))
            << t.nom << ": the window kept its size";
        f = g;
        std::this_thread::sleep_for(100ms); // the window's last configure taken
        g = fenetre();
        ASSERT_TRUE(g);
        f = g;
        cherche(*f, t.nom, [&](const test::Trouvee& tr) {
            const int cl = cas.grille == Grille::pixels ? 32 : tr.cellule_l;
            const int ch = cas.grille == Grille::pixels ? 32 : tr.cellule_h;
            if (cas.sixel_max > 0 &&
                std::max(tr.boite.largeur, tr.boite.hauteur) >= cas.sixel_max - 2 * cl)
                return true; // as large as its sixel limit
            return f->largeur - tr.boite.largeur <= 2 * cl + cas.marge ||
                   f->hauteur - tr.boite.hauteur <= 2 * ch + cas.marge;
        });
    }

    // The end: the viewer gone, the terminal as it was.
    ASSERT_TRUE(test::tape(display, cas.classe, "q"));
    ASSERT_TRUE(attend([&] { return existe(p + "/apres"); }, 10s)) << "the viewer did not end";
    EXPECT_EQ(test::lit_fichier(p + "/statut"), "0\n");
    EXPECT_EQ(test::lit_fichier(p + "/apres"), test::lit_fichier(p + "/avant"))
        << "the terminal's settings changed";
    const auto apres = capture_stable(display, d);
    ASSERT_TRUE(apres);
    long restes = 0;
    for (int y = f->y0; y < std::min(apres->hauteur, f->y0 + f->hauteur); ++y)
        for (int xx = f->x0; xx < std::min(apres->largeur, f->x0 + f->largeur); ++xx)
            if (test::objet(apres->at(xx, y))) ++restes;
    EXPECT_EQ(restes, 0) << "a picture stayed on the screen";
    const std::string modes = test::lit_fichier(p + "/modes");
    EXPECT_NE(mode_rapporte(modes, 1049), 1) << "left on the alternate screen";
    EXPECT_NE(mode_rapporte(modes, 25), 2) << "the cursor left hidden";
    if (cas.mode_sixel != 0) {
        EXPECT_EQ(mode_rapporte(modes, 80), cas.mode_sixel) << "the sixel mode not given back";
    }
    if (cas.multiplexeur == Multiplexeur::tmux) { // tmux answers no DECRQM: asked of it
        EXPECT_EQ(sortie_de(tmux + " display-message -p '#{alternate_on} #{cursor_flag}'"), "0 1");
    }
    long fond = 0;
    for (int y = f->y0; y < std::min(apres->hauteur, f->y0 + f->hauteur); ++y)
        for (int xx = f->x0; xx < std::min(apres->largeur, f->x0 + f->largeur); ++xx)
            if (apres->at(xx, y) == cas.fond) ++fond;
    if (fond * 2 < long(f->largeur) * f->hauteur)
        ADD_FAILURE() << "the terminal's background did not come back: "
                      << sauve(*apres, cas, "fin");
    if (!cas.wayland) { // X sees no Wayland client's title
        EXPECT_EQ(titre(), titre_avant);
    }
    EXPECT_EQ(titre_multiplexeur(), titre_multiplexeur_avant);
}

INSTANTIATE_TEST_SUITE_P(Terminaux, TerminalReel, testing::ValuesIn(cas_terminaux), nom_du_cas);

// The search itself, on screens drawn here as a terminal would: the frame, its
// box and its cells found back; a picture with a band lost is not taken.
TEST(RechercheImage, LaTrameEtSaBoiteRetrouveesDUnEcranDessine) {
    struct Cas {
        const char* nom;
        Grille grille;
        int colonnes, rangees; // the grid: pixels, or cells
        int cl, ch, coupe;     // a cell in pixels; the upper half's height
        Boite boite;
        std::uint32_t fond;
        bool bande_perdue;
        std::vector<int> angles = {37};
        int ecran_l = 640, ecran_h = 480;
        // The border merges with what is around: boxes a few pixels larger or
        // smaller show the same screen; one of them within 4:3 is taken.
        bool ambigu = false;
    };
    const Cas cas[] = {
        {"sixel", Grille::pixels, 398, 299, 1, 1, 0, {43, 2, 398, 299}, 0xFFFFFF, false},
        {"demi_blocs", Grille::demi_blocs, 64, 24, 6, 13, 7, {50, 2, 384, 312}, 0xFFFFFF, false},
        {"blancs", Grille::cellules, 58, 22, 7, 14, 0, {21, 14, 406, 308}, 0x000000, false},
        {"bande_perdue", Grille::pixels, 398, 299, 1, 1, 0, {43, 2, 398, 299}, 0xFFFFFF, true},
        // Around the picture the colour of its own border: other boxes match too
        // at these angles (kitty's picture, cleared to black, reaches its padding).
        {"bordure_comme_autour",
         Grille::pixels,
         624,
         468,
         1,
         1,
         0,
         {7, 0, 624, 468},
         0x000000,
         false,
         {261, 279, 288}},
        // konsole maximised on 1024x768: thousands of boxes alike on a sparse
        // sample, where the picture's own was once left out of those compared.
        {"bordure_comme_autour_grande",
         Grille::pixels,
         974,
         731,
         1,
         1,
         0,
         {17, 33, 974, 731},
         0x000000,
         false,
         {181, 265, 275, 277, 359},
         1024,
         768,
         true},
    };
    const auto& images = trames(false);
    for (const Cas& c : cas)
        for (const int angle : c.angles) {
            SCOPED_TRACE(std::string(c.nom) + " at " + std::to_string(angle));
            const Trame& t = images[static_cast<std::size_t>(angle)];
            Capture e;
            e.largeur = c.ecran_l;
            e.hauteur = c.ecran_h;
            e.pixels.assign(static_cast<std::size_t>(e.largeur) * e.hauteur, c.fond);
            const bool demi = c.grille == Grille::demi_blocs;
            const int n_y = demi ? 2 * c.rangees : c.rangees;
            for (int y = 0; y < c.boite.hauteur; ++y)
                for (int x = 0; x < c.boite.largeur; ++x) {
                    const int gx = x / c.cl, dans = y % c.ch;
                    const int gy = demi ? 2 * (y / c.ch) + (dans >= c.coupe ? 1 : 0) : y / c.ch;
                    const int sx = (2 * gx + 1) * LARGEUR_VGA / (2 * c.colonnes);
                    const int sy = (2 * gy + 1) * HAUTEUR_VGA / (2 * n_y);
                    std::uint32_t v = t[static_cast<std::size_t>(sy * LARGEUR_VGA + sx)];
                    if (c.bande_perdue && y >= 120 && y < 126) v = c.fond; // a sixel band
                    e.pixels[static_cast<std::size_t>((c.boite.y0 + y) * e.largeur + c.boite.x0 +
                                                      x)] = v;
                }
            const test::Trouvee tr =
                test::trouve_image(e, {0, 0, e.largeur, e.hauteur}, images, {c.grille, 0});
            if (c.bande_perdue) {
                EXPECT_GT(tr.ecarts, 0);
                continue;
            }
            EXPECT_EQ(tr.ecarts, 0);
            // The cube's frames repeat every quarter turn.
            EXPECT_EQ(tr.angle % 90, angle % 90);
            if (c.ambigu) {
                EXPECT_LE(std::abs(tr.boite.largeur * 3 - tr.boite.hauteur * 4), 9)
                    << tr.boite.largeur << "x" << tr.boite.hauteur;
                EXPECT_LE(std::abs(tr.boite.x0 - c.boite.x0), 4);
                EXPECT_LE(std::abs(tr.boite.y0 - c.boite.y0), 4);
                EXPECT_LE(std::abs(tr.boite.largeur - c.boite.largeur), 4);
                EXPECT_LE(std::abs(tr.boite.hauteur - c.boite.hauteur), 4);
            } else {
                EXPECT_EQ(tr.boite.x0, c.boite.x0);
                EXPECT_EQ(tr.boite.y0, c.boite.y0);
                EXPECT_EQ(tr.boite.largeur, c.boite.largeur);
                EXPECT_EQ(tr.boite.hauteur, c.boite.hauteur);
            }
            EXPECT_EQ(tr.cellule_l, c.cl);
            EXPECT_EQ(tr.cellule_h, c.ch);
        }
}

} // namespace
} // namespace toupie
