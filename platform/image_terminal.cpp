// The picture in the terminal, when no window can be opened. In a terminal
// that draws pixels (kitty graphics, or sixel with 256 registers: asked once,
// platform/requete_terminal.h), the frame itself in pixels
// (platform/image_pixels.h). Elsewhere two pixels a cell with the upper half block (foreground the
// upper pixel, background the lower one), scaled to fit the terminal with the 4:3 aspect of a VGA
// monitor. Only the cells that changed are sent, a colour sequence only when the colour changes, a
// frame in one write, inside synchronized output when the terminal has it. A frame that the
// terminal cannot take yet is skipped, so the picture never lags behind; one that it takes in part
// is finished within the retrace period, or held and finished before anything else is sent: every
// picture reaches the screen whole. 24-bit colour when the terminal says it has it, else the 256
// colours' nearest. In a terminal whose characters are not UTF-8 (as the locale says), the picture
// is drawn with blanks on coloured backgrounds instead, one pixel row a cell.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image_terminal.h"

#include "platform/console.h"
#include "platform/couleurs_256.h"
#include "platform/image_pixels.h"
#include "platform/nombre.h"
#include "platform/reponses.h"
#include "platform/requete_terminal.h"
#include "platform/retrace.h"
#include "platform/vga.h"

namespace toupie::plateforme {

int terminal_descripteur = STDOUT_FILENO;

namespace {

constexpr std::uint32_t INCONNUE = 0xFFFFFFFF; // the terminal's own colour, or not known
constexpr char DEMI_HAUT[] = "\xE2\x96\x80";   // U+2580, upper half block

// The most a picture can use: one cell a pixel column, half a cell a pixel row.
constexpr int COLONNES_MAX = LARGEUR_VGA, RANGEES_MAX = HAUTEUR_VGA / 2;
constexpr char SYNCHRO_DEBUT[] = "\x1b[?2026h", SYNCHRO_FIN[] = "\x1b[?2026l";
// Time given to a frame to go out whole: most of a retrace period.
constexpr auto BUDGET_ECRITURE =
    std::chrono::nanoseconds(PERIODE_NUMERATEUR / PERIODE_DENOMINATEUR * 3 / 4);

// The user's locale says how the terminal encodes characters. Asked of a
// locale object of our own: the program's locale stays "C".
bool caracteres_utf8() {
    const locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (l != static_cast<locale_t>(nullptr)) {
        const char* jeu = nl_langinfo_l(CODESET, l);
        const bool oui = jeu != nullptr && strcasecmp(jeu, "UTF-8") == 0;
        freelocale(l);
        return oui;
    }
    // A locale not installed here: its name still tells its character set.
    const char* nom = nullptr;
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        nom = std::getenv(v);
        if (nom != nullptr && *nom != '\0') break;
    }
    return nom != nullptr &&
           (strcasestr(nom, "UTF-8") != nullptr || strcasestr(nom, "UTF8") != nullptr);
}

int chiffres(int n) {
    return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

struct Etat {
    int fd = -1;
    bool a_nous = false; // our own open of the terminal, non-blocking
    bool vraies_couleurs = false;
    bool demi_blocs = true; // U+2580 can be sent; else blanks only, one pixel row a cell
    bool perdu = false;     // the terminal is gone
    bool synchro = false;   // synchronized output

    // The terminal's size, and where the picture sits in it.
    int lignes = -1, colonnes = -1;
    int x0 = 0, y0 = 0, largeur = 0, rangees = 0;
    std::vector<int> source_x; // per picture column, the pixel's column
    std::vector<int> source_y; // per half cell row, the offset of the pixel's row

    // What the terminal shows, per picture cell: upper colour << 32 | lower colour.
    std::vector<std::uint64_t> cellules, nouvelles;
    bool tout = true; // the whole screen must be drawn again

    std::string sortie; // the frame being sent
    std::size_t envoye = 0;
    std::uint32_t avant = INCONNUE, fond = INCONNUE; // the colours in force
    int curseur_l = -1, curseur_c = -1;

    std::uint8_t palette[256][3]{};
    bool palette_connue = false;
    std::uint32_t code[256]{};            // 0xRRGGBB, or the 256-colour index
    std::uint8_t longueur_couleur[256]{}; // its parameters' length, for the naive count

    // In a terminal that draws pixels: the picture in pixels, and the size it was laid out for.
    ImagePixels pixels;
    int pixels_lignes = -1, pixels_colonnes = -1, pixels_x = -1, pixels_y = -1;

    CompteursTerminal comptes{};
};

// The one terminal picture of the program.
Etat terminal;

// What the terminal said of itself, asked once in the program's life.
Capacites capacites;
bool demandee = false;

void recue(std::string_view reponse) {
    analyse_reponse(capacites, reponse);
}

std::chrono::steady_clock::time_point maintenant() {
    return std::chrono::steady_clock::now();
}

void parametres(std::uint32_t code) {
    if (terminal.vraies_couleurs) {
        ajoute_nombre(terminal.sortie, static_cast<int>(code >> 16));
        terminal.sortie += ';';
        ajoute_nombre(terminal.sortie, static_cast<int>((code >> 8) & 0xFF));
        terminal.sortie += ';';
        ajoute_nombre(terminal.sortie, static_cast<int>(code & 0xFF));
    } else {
        ajoute_nombre(terminal.sortie, static_cast<int>(code));
    }
}

void couleurs(std::uint32_t avant, std::uint32_t fond) {
    const bool a = avant != INCONNUE && avant != terminal.avant;
    const bool f = fond != terminal.fond;
    if (!a && !f) return;
    const char* mode = terminal.vraies_couleurs ? "2;" : "5;";
    terminal.sortie += "\x1b[";
    if (a) {
        terminal.sortie += "38;";
        terminal.sortie += mode;
        parametres(avant);
        terminal.avant = avant;
    }
    if (f) {
        terminal.sortie += a ? ";48;" : "48;";
        terminal.sortie += mode;
        parametres(fond);
        terminal.fond = fond;
    }
    terminal.sortie += 'm';
}

void place(int l, int c) {
    if (l == terminal.curseur_l && c == terminal.curseur_c) return;
    if (l == terminal.curseur_l && c > terminal.curseur_c && terminal.curseur_c >= 0) {
        terminal.sortie += "\x1b[";
        if (c - terminal.curseur_c > 1) ajoute_nombre(terminal.sortie, c - terminal.curseur_c);
        terminal.sortie += 'C';
    } else {
        terminal.sortie += "\x1b[";
        ajoute_nombre(terminal.sortie, l + 1);
        terminal.sortie += ';';
        ajoute_nombre(terminal.sortie, c + 1);
        terminal.sortie += 'H';
    }
    terminal.curseur_l = l;
    terminal.curseur_c = c;
}

// The largest picture of 4:3 aspect (half cells taken as square) that fits, centred.
void dispose(int lignes, int colonnes) {
    terminal.lignes = lignes;
    terminal.colonnes = colonnes;
    if (lignes <= 0 || colonnes <= 0) { // size unknown
        lignes = 24;
        colonnes = 80;
    }
    // Cells past what the picture can show stay the letterbox's.
    const int max_l = std::min(colonnes, COLONNES_MAX), max_h = 2 * std::min(lignes, RANGEES_MAX);
    int l, h;
    if (max_l * 3 <= max_h * 4) {
        l = max_l;
        h = (l * 3 + 2) / 4;
    } else {
        h = max_h;
        l = std::min(max_l, (h * 8 + 3) / 6);
    }
    h = std::max(2, h & ~1); // whole cells
    l = std::max(1, l);
    terminal.largeur = l;
    terminal.rangees = h / 2;
    terminal.x0 = (colonnes - l) / 2;
    terminal.y0 = (lignes - terminal.rangees) / 2;
    // Nearest pixel to each half cell's centre.
    terminal.source_x.resize(static_cast<std::size_t>(l));
    for (int c = 0; c < l; ++c)
        terminal.source_x[static_cast<std::size_t>(c)] = (2 * c + 1) * LARGEUR_VGA / (2 * l);
    terminal.source_y.resize(static_cast<std::size_t>(h));
    for (int j = 0; j < h; ++j) {
        // Without half blocks both halves show the pixel at the cell's centre.
        const int y = terminal.demi_blocs ? (2 * j + 1) * HAUTEUR_VGA / (2 * h)
                                          : (2 * (j / 2) + 1) * HAUTEUR_VGA / h;
        terminal.source_y[static_cast<std::size_t>(j)] = y * LARGEUR_VGA;
    }
    terminal.cellules.assign(
        static_cast<std::size_t>(l) * static_cast<std::size_t>(terminal.rangees), 0);
    terminal.nouvelles.assign(terminal.cellules.size(), 0);
    terminal.tout = true;
}

void prend_palette(const Palette& p) {
    if (terminal.palette_connue && std::memcmp(terminal.palette, p, sizeof terminal.palette) == 0)
        return;
    std::memcpy(terminal.palette, p, sizeof terminal.palette);
    terminal.palette_connue = true;
    for (int i = 0; i < 256; ++i) {
        const int r = composante_8(p[i][0]), g = composante_8(p[i][1]), b = composante_8(p[i][2]);
        if (terminal.vraies_couleurs) {
            terminal.code[i] = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
            terminal.longueur_couleur[i] =
                static_cast<std::uint8_t>(chiffres(r) + chiffres(g) + chiffres(b) + 2);
        } else {
            terminal.code[i] = index_256(r, g, b);
            terminal.longueur_couleur[i] =
                static_cast<std::uint8_t>(chiffres(static_cast<int>(terminal.code[i])));
        }
    }
}

// The frame into terminal.sortie, the cells it leaves into terminal.nouvelles. Returns the
// bytes of a naive repaint of the same picture: every cell with both its colours.
std::uint64_t compose(const char* image) {
    terminal.sortie.clear();
    terminal.envoye = 0;
    std::uint64_t naifs = 4; // the clear
    if (terminal.synchro) terminal.sortie += SYNCHRO_DEBUT;
    if (terminal.tout) {
        terminal.sortie += "\x1b[0m\x1b[2J"; // the letterbox in the terminal's own colours
        terminal.avant = terminal.fond = INCONNUE;
        terminal.curseur_l = terminal.curseur_c = -1;
    }
    const auto* pixels = reinterpret_cast<const unsigned char*>(image);
    std::size_t i = 0;
    for (int r = 0; r < terminal.rangees; ++r) {
        const auto j = 2 * static_cast<std::size_t>(r);
        const unsigned char* haut = pixels + terminal.source_y[j];
        const unsigned char* bas = pixels + terminal.source_y[j + 1];
        const int l = terminal.y0 + r;
        naifs += static_cast<std::uint64_t>(4 + chiffres(l + 1) + chiffres(terminal.x0 + 1));
        for (int c = 0; c < terminal.largeur; ++c, ++i) {
            const int sx = terminal.source_x[static_cast<std::size_t>(c)];
            const unsigned char ph = haut[sx], pb = bas[sx];
            naifs += 17u + terminal.longueur_couleur[ph] + terminal.longueur_couleur[pb];
            const std::uint32_t h = terminal.code[ph], b = terminal.code[pb];
            const std::uint64_t v = static_cast<std::uint64_t>(h) << 32 | b;
            terminal.nouvelles[i] = v;
            if (!terminal.tout && terminal.cellules[i] == v) continue;
            place(l, terminal.x0 + c);
            if (h == b) { // one colour: a blank on that background says it in fewer bytes
                couleurs(INCONNUE, b);
                terminal.sortie += ' ';
            } else {
                couleurs(h, b);
                terminal.sortie += DEMI_HAUT;
            }
            ++terminal.curseur_c; // past the last column the terminal waits to wrap: never used
        }
    }
    if (terminal.synchro) {
        if (terminal.sortie.size() == sizeof SYNCHRO_DEBUT - 1)
            terminal.sortie.clear(); // nothing changed
        else
            terminal.sortie += SYNCHRO_FIN;
    }
    return naifs;
}

// Sends what is left of the frame, as far as the terminal takes it now.
void ecrit() {
    while (terminal.envoye < terminal.sortie.size()) {
        const ssize_t n = write(terminal.fd, terminal.sortie.data() + terminal.envoye,
                                terminal.sortie.size() - terminal.envoye);
        if (n > 0) {
            terminal.envoye += static_cast<std::size_t>(n);
            terminal.comptes.octets += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        terminal.perdu = true; // hung up or closed: nothing more to show
        return;
    }
}

bool peut_ecrire(int attente_ms) {
    pollfd p{terminal.fd, POLLOUT, 0};
    int n;
    do {
        n = poll(&p, 1, attente_ms);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLOUT) != 0;
}

// Sends the frame as the terminal takes it, waiting for room until `limite`.
void ecrit_jusqu_a(std::chrono::steady_clock::time_point limite) {
    for (;;) {
        ecrit();
        if (terminal.perdu || terminal.envoye >= terminal.sortie.size()) return;
        const auto reste =
            std::chrono::ceil<std::chrono::milliseconds>(limite - maintenant()).count();
        if (reste <= 0 || !peut_ecrire(static_cast<int>(reste))) return;
    }
}

// The query, once, when the replies can be read unseen: on the keyboard's
// input when it is this terminal (in the keyboard's mode), or on a terminal of
// our own that echoes nothing. The answer to CSI c ends the wait; a terminal
// that answers nothing is given a second.
void demande(int fd_lecture) {
    struct stat a = {}, b = {};
    const bool meme = isatty(STDIN_FILENO) == 1 && fstat(STDIN_FILENO, &a) == 0 &&
                      fstat(terminal.fd, &b) == 0 && a.st_rdev == b.st_rdev;
    if (meme) {
        if (!console_entree_brute()) {
            demandee = true;
            return;
        }
        // A key already typed ends the animation before its first picture:
        // not asked now, so that no reply is left behind for the shell.
        int en_attente = 0;
        if (ioctl(STDIN_FILENO, FIONREAD, &en_attente) == 0 && en_attente > 0) return;
        reponses_attendues(STDIN_FILENO, recue);
    } else {
        termios t{};
        if (fd_lecture < 0 || tcgetattr(fd_lecture, &t) != 0 || (t.c_lflag & (ICANON | ECHO)) != 0)
            return;
        reponses_attendues(fd_lecture, recue);
    }
    demandee = true;
    terminal.sortie.assign(REQUETE_TERMINAL);
    terminal.envoye = 0;
    const auto limite = maintenant() + std::chrono::seconds(1);
    ecrit_jusqu_a(limite);
    terminal.sortie.clear();
    terminal.envoye = 0;
    while (!capacites.reponse_da &&
           (meme ? reponses_sur(STDIN_FILENO) : reponses_sur(fd_lecture))) {
        const auto reste =
            std::chrono::ceil<std::chrono::milliseconds>(limite - maintenant()).count();
        if (reste <= 0) break;
        reponses_lit(static_cast<int>(reste)); // keys typed meanwhile are kept
    }
}

bool terminal_ouvre() {
    // No picture at all for a terminal that takes no escape sequence.
    if (isatty(terminal_descripteur) != 1 || !terminal_a_sequences(terminal_descripteur))
        return false;
    terminal.fd = -1;
    terminal.a_nous = false;
    char nom[256];
    int lecture = -1;
    if (ttyname_r(terminal_descripteur, nom, sizeof nom) == 0) {
        // A file description of our own: non-blocking without touching the
        // flags that the shell and the rest of the program share.
        terminal.fd = open(nom, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (terminal.fd >= 0)
            lecture = terminal.fd;
        else
            terminal.fd = open(nom, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    if (terminal.fd >= 0) {
        terminal.a_nous = true;
    } else {
        terminal.fd = terminal_descripteur; // written only when poll says it can take some
    }
    terminal.perdu = false;
    console_reprise(); // a stop before now changes nothing here
    console_ecran_graphique(true);
    if (!demandee) demande(lecture);
    const char* term = std::getenv("TERM");
    const Environnement env{term, std::getenv("COLORTERM"),
                            std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr ||
                                (term != nullptr && (std::strncmp(term, "screen", 6) == 0 ||
                                                     std::strncmp(term, "tmux", 4) == 0))};
    terminal.vraies_couleurs = vraies_couleurs(capacites, env);
    terminal.pixels.rendu = choisit_rendu(capacites, env);
    terminal.pixels_lignes = terminal.pixels_colonnes = terminal.pixels_x = terminal.pixels_y = -1;
    terminal.synchro = capacites.synchro;
    terminal.demi_blocs = caracteres_utf8();
    terminal.lignes = terminal.colonnes = -1;
    terminal.palette_connue = false;
    terminal.tout = true;
    terminal.sortie.clear();
    terminal.sortie.reserve(1 << 16);
    terminal.envoye = 0;
    return true;
}

// The terminal's cell in pixels: from the kernel's size when the terminal fills
// it in, else as the terminal said it.
bool cellule_en_pixels(const winsize& ws, int& l, int& h) {
    l = h = 0;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        l = ws.ws_xpixel / ws.ws_col;
        h = ws.ws_ypixel / ws.ws_row;
    } else if (capacites.cellule_largeur > 0 && capacites.cellule_hauteur > 0) {
        l = capacites.cellule_largeur;
        h = capacites.cellule_hauteur;
    }
    return l > 0 && h > 0;
}

// The picture in pixels, with the same rules as the half blocks: one write,
// whole or held. False when skipped.
bool montre_pixels(const winsize& ws, const char* image, const Palette& palette,
                   std::chrono::steady_clock::time_point limite) {
    if (ws.ws_row != terminal.pixels_lignes || ws.ws_col != terminal.pixels_colonnes ||
        ws.ws_xpixel != terminal.pixels_x || ws.ws_ypixel != terminal.pixels_y) {
        terminal.pixels_lignes = ws.ws_row;
        terminal.pixels_colonnes = ws.ws_col;
        terminal.pixels_x = ws.ws_xpixel;
        terminal.pixels_y = ws.ws_ypixel;
        int l, h;
        if (!cellule_en_pixels(ws, l, h) ||
            !dispose_pixels(terminal.pixels, ws.ws_row, ws.ws_col, l, h)) {
            terminal.pixels.rendu = Rendu::demi_blocs; // no size in pixels: half blocks from now on
            terminal.tout = true;
            return false;
        }
        terminal.tout = true;
    }
    terminal.sortie.clear();
    terminal.envoye = 0;
    if (terminal.synchro) terminal.sortie += SYNCHRO_DEBUT;
    if (terminal.tout)
        terminal.sortie += "\x1b[0m\x1b[2J"; // the letterbox in the terminal's own colours
    const std::size_t entete = terminal.sortie.size();
    compose_pixels(terminal.pixels, terminal.sortie, reinterpret_cast<const unsigned char*>(image),
                   palette, terminal.tout);
    if (terminal.sortie.size() == entete && !terminal.tout) { // the picture the terminal shows
        terminal.sortie.clear();
        return true;
    }
    if (terminal.synchro) terminal.sortie += SYNCHRO_FIN;
    if (!terminal.a_nous && !peut_ecrire(0))
        terminal.sortie.clear();
    else
        ecrit_jusqu_a(limite);
    if (terminal.envoye == 0) { // not taken at all: the terminal has the picture before
        terminal.sortie.clear();
        terminal.pixels.sixel.image.clear();
        terminal.pixels.derniere.clear();
        return false;
    }
    terminal.tout = false;
    terminal.comptes.octets_naifs += terminal.sortie.size();
    ++terminal.comptes.images_texte;
    return true;
}

bool terminal_montre(const char* image, const Palette& palette) {
    if (terminal.perdu) return false;
    if (console_reprise()) { // the screen was given back in between: all again
        terminal.tout = true;
        terminal.sortie.clear();
        terminal.envoye = 0;
    }
    const auto limite = maintenant() + BUDGET_ECRITURE;
    if (terminal.envoye < terminal.sortie.size()) {
        // The frame held back goes first, alone: it has its time on the
        // screen, and the next one is the newest picture.
        ecrit_jusqu_a(limite);
        return false;
    }
    winsize ws{}; // looked at every frame: a resize draws all again
    if (ioctl(terminal.fd, TIOCGWINSZ, &ws) != 0) ws = winsize{};
    if (terminal.pixels.rendu != Rendu::demi_blocs)
        return montre_pixels(ws, image, palette, limite);
    if (ws.ws_row != terminal.lignes || ws.ws_col != terminal.colonnes)
        dispose(ws.ws_row, ws.ws_col);
    prend_palette(palette);

    const std::uint32_t avant = terminal.avant, fond = terminal.fond;
    const int curseur_l = terminal.curseur_l, curseur_c = terminal.curseur_c;
    const std::uint64_t naifs = compose(image);
    if (!terminal.sortie.empty()) {
        if (!terminal.a_nous && !peut_ecrire(0)) {
            terminal.sortie.clear();
        } else {
            ecrit_jusqu_a(limite);
        }
        if (terminal.envoye == 0) { // not taken at all: as if never composed
            terminal.sortie.clear();
            terminal.avant = avant;
            terminal.fond = fond;
            terminal.curseur_l = curseur_l;
            terminal.curseur_c = curseur_c;
            return false;
        }
    }
    // Taken, at least in part: the rest goes before anything else, held.
    terminal.cellules.swap(terminal.nouvelles);
    terminal.tout = false;
    terminal.comptes.octets_naifs += naifs;
    ++terminal.comptes.images_texte;
    return true;
}

void terminal_ferme() {
    // The last frame goes out whole, so that no sequence is left cut; a
    // terminal that takes nothing for a second is given up.
    for (int essais = 0; !terminal.perdu && terminal.envoye < terminal.sortie.size() && essais < 10;
         ++essais) {
        if (peut_ecrire(100)) ecrit();
    }
    terminal.sortie.clear();
    terminal.envoye = 0;
    efface_pixels(terminal.pixels, terminal.sortie); // no image left in the terminal's memory
    for (int essais = 0; !terminal.perdu && terminal.envoye < terminal.sortie.size() && essais < 10;
         ++essais) {
        if (peut_ecrire(100)) ecrit();
    }
    terminal.sortie.clear();
    terminal.envoye = 0;
    if (reponses_sur(terminal.fd)) reponses_oublie();
    if (terminal.a_nous) close(terminal.fd);
    terminal.fd = -1;
    console_ecran_graphique(false);
}

} // namespace

const Sortie sortie_terminal{"terminal", terminal_ouvre, terminal_montre, nullptr, terminal_ferme};

CompteursTerminal compteurs_terminal() {
    return terminal.comptes;
}

void terminal_oublie_capacites() {
    capacites = {};
    demandee = false;
}

} // namespace toupie::plateforme
