// The picture in the terminal, when no window can be opened: two pixels a
// cell with the upper half block (foreground the upper pixel, background the
// lower one), scaled to fit the terminal with the 4:3 aspect of a VGA monitor.
// Only the cells that changed are sent, a colour sequence only when the colour
// changes, a frame in one write. A frame that the terminal cannot take yet is
// skipped, so the picture never lags behind; one that it took in part is
// finished before anything else is sent. In a terminal whose characters are
// not UTF-8 (as the locale says), the picture is drawn with blanks on coloured
// backgrounds instead, one pixel row a cell.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image_terminal.h"

#include "platform/console.h"
#include "platform/vga.h"

namespace toupie::plateforme {

int terminal_descripteur = STDOUT_FILENO;

namespace {

constexpr std::uint32_t INCONNUE = 0xFFFFFFFF; // the terminal's own colour, or not known
constexpr char DEMI_HAUT[] = "\xE2\x96\x80";   // U+2580, upper half block

// The xterm 256-colour palette past the 16 system colours: a 6x6x6 cube, then 24 greys.
constexpr int NIVEAUX_CUBE[6] = {0, 95, 135, 175, 215, 255};

void couleur_xterm(int index, int rgb[3]) {
    if (index < 232) {
        const int i = index - 16;
        rgb[0] = NIVEAUX_CUBE[i / 36];
        rgb[1] = NIVEAUX_CUBE[i / 6 % 6];
        rgb[2] = NIVEAUX_CUBE[i % 6];
    } else {
        rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (index - 232);
    }
}

// The nearest of the cube and the grey ramp (the 16 system colours vary from
// one terminal to the next): on a tie the lower index.
std::uint32_t index_xterm(int r, int g, int b) {
    int meilleur = 16, distance = 1 << 30;
    for (int i = 16; i < 256; ++i) {
        int c[3];
        couleur_xterm(i, c);
        const int d = (r - c[0]) * (r - c[0]) + (g - c[1]) * (g - c[1]) + (b - c[2]) * (b - c[2]);
        if (d < distance) {
            distance = d;
            meilleur = i;
        }
    }
    return static_cast<std::uint32_t>(meilleur);
}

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

    CompteursTerminal comptes{};
};

Etat e;

void nombre(int n) {
    char t[12];
    const auto r = std::to_chars(t, t + sizeof t, n);
    e.sortie.append(t, r.ptr);
}

void parametres(std::uint32_t code) {
    if (e.vraies_couleurs) {
        nombre(static_cast<int>(code >> 16));
        e.sortie += ';';
        nombre(static_cast<int>((code >> 8) & 0xFF));
        e.sortie += ';';
        nombre(static_cast<int>(code & 0xFF));
    } else {
        nombre(static_cast<int>(code));
    }
}

void couleurs(std::uint32_t avant, std::uint32_t fond) {
    const bool a = avant != INCONNUE && avant != e.avant;
    const bool f = fond != e.fond;
    if (!a && !f) return;
    const char* mode = e.vraies_couleurs ? "2;" : "5;";
    e.sortie += "\x1b[";
    if (a) {
        e.sortie += "38;";
        e.sortie += mode;
        parametres(avant);
        e.avant = avant;
    }
    if (f) {
        e.sortie += a ? ";48;" : "48;";
        e.sortie += mode;
        parametres(fond);
        e.fond = fond;
    }
    e.sortie += 'm';
}

void place(int l, int c) {
    if (l == e.curseur_l && c == e.curseur_c) return;
    if (l == e.curseur_l && c > e.curseur_c && e.curseur_c >= 0) {
        e.sortie += "\x1b[";
        if (c - e.curseur_c > 1) nombre(c - e.curseur_c);
        e.sortie += 'C';
    } else {
        e.sortie += "\x1b[";
        nombre(l + 1);
        e.sortie += ';';
        nombre(c + 1);
        e.sortie += 'H';
    }
    e.curseur_l = l;
    e.curseur_c = c;
}

// The largest picture of 4:3 aspect (half cells taken as square) that fits, centred.
void dispose(int lignes, int colonnes) {
    e.lignes = lignes;
    e.colonnes = colonnes;
    if (lignes <= 0 || colonnes <= 0) { // size unknown
        lignes = 24;
        colonnes = 80;
    }
    const int max_l = colonnes, max_h = 2 * lignes;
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
    e.largeur = l;
    e.rangees = h / 2;
    e.x0 = (colonnes - l) / 2;
    e.y0 = (lignes - e.rangees) / 2;
    // Nearest pixel to each half cell's centre.
    e.source_x.resize(static_cast<std::size_t>(l));
    for (int c = 0; c < l; ++c)
        e.source_x[static_cast<std::size_t>(c)] = (2 * c + 1) * LARGEUR_VGA / (2 * l);
    e.source_y.resize(static_cast<std::size_t>(h));
    for (int j = 0; j < h; ++j) {
        // Without half blocks both halves show the pixel at the cell's centre.
        const int y = e.demi_blocs ? (2 * j + 1) * HAUTEUR_VGA / (2 * h)
                                   : (2 * (j / 2) + 1) * HAUTEUR_VGA / h;
        e.source_y[static_cast<std::size_t>(j)] = y * LARGEUR_VGA;
    }
    e.cellules.assign(static_cast<std::size_t>(l) * static_cast<std::size_t>(e.rangees), 0);
    e.nouvelles.assign(e.cellules.size(), 0);
    e.tout = true;
}

void prend_palette(const Palette& p) {
    if (e.palette_connue && std::memcmp(e.palette, p, sizeof e.palette) == 0) return;
    std::memcpy(e.palette, p, sizeof e.palette);
    e.palette_connue = true;
    for (int i = 0; i < 256; ++i) {
        const int r = composante_8(p[i][0]), g = composante_8(p[i][1]), b = composante_8(p[i][2]);
        if (e.vraies_couleurs) {
            e.code[i] = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
            e.longueur_couleur[i] =
                static_cast<std::uint8_t>(chiffres(r) + chiffres(g) + chiffres(b) + 2);
        } else {
            e.code[i] = index_xterm(r, g, b);
            e.longueur_couleur[i] =
                static_cast<std::uint8_t>(chiffres(static_cast<int>(e.code[i])));
        }
    }
}

// The frame into e.sortie, the cells it leaves into e.nouvelles. Returns the
// bytes of a naive repaint of the same picture: every cell with both its colours.
std::uint64_t compose(const char* image) {
    e.sortie.clear();
    e.envoye = 0;
    std::uint64_t naifs = 4; // the clear
    if (e.tout) {
        e.sortie += "\x1b[0m\x1b[2J"; // the letterbox in the terminal's own colours
        e.avant = e.fond = INCONNUE;
        e.curseur_l = e.curseur_c = -1;
    }
    const auto* pixels = reinterpret_cast<const unsigned char*>(image);
    std::size_t i = 0;
    for (int r = 0; r < e.rangees; ++r) {
        const auto j = 2 * static_cast<std::size_t>(r);
        const unsigned char* haut = pixels + e.source_y[j];
        const unsigned char* bas = pixels + e.source_y[j + 1];
        const int l = e.y0 + r;
        naifs += static_cast<std::uint64_t>(4 + chiffres(l + 1) + chiffres(e.x0 + 1));
        for (int c = 0; c < e.largeur; ++c, ++i) {
            const int sx = e.source_x[static_cast<std::size_t>(c)];
            const unsigned char ph = haut[sx], pb = bas[sx];
            naifs += 17u + e.longueur_couleur[ph] + e.longueur_couleur[pb];
            const std::uint32_t h = e.code[ph], b = e.code[pb];
            const std::uint64_t v = static_cast<std::uint64_t>(h) << 32 | b;
            e.nouvelles[i] = v;
            if (!e.tout && e.cellules[i] == v) continue;
            place(l, e.x0 + c);
            if (h == b) { // one colour: a blank on that background says it in fewer bytes
                couleurs(INCONNUE, b);
                e.sortie += ' ';
            } else {
                couleurs(h, b);
                e.sortie += DEMI_HAUT;
            }
            ++e.curseur_c; // past the last column the terminal waits to wrap: never used
        }
    }
    return naifs;
}

// Sends what is left of the frame, as far as the terminal takes it now.
void ecrit() {
    while (e.envoye < e.sortie.size()) {
        const ssize_t n = write(e.fd, e.sortie.data() + e.envoye, e.sortie.size() - e.envoye);
        if (n > 0) {
            e.envoye += static_cast<std::size_t>(n);
            e.comptes.octets += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        e.perdu = true; // hung up or closed: nothing more to show
        return;
    }
}

bool peut_ecrire(int attente_ms) {
    pollfd p{e.fd, POLLOUT, 0};
    int n;
    do {
        n = poll(&p, 1, attente_ms);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLOUT) != 0;
}

bool terminal_ouvre() {
    // No picture at all for a terminal that takes no escape sequence.
    if (isatty(terminal_descripteur) != 1 || !terminal_a_sequences(terminal_descripteur))
        return false;
    e.fd = -1;
    e.a_nous = false;
    char nom[256];
    if (ttyname_r(terminal_descripteur, nom, sizeof nom) == 0) {
        // A file description of our own: non-blocking without touching the
        // flags that the shell and the rest of the program share.
        e.fd = open(nom, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    if (e.fd >= 0) {
        e.a_nous = true;
    } else {
        e.fd = terminal_descripteur; // written only when poll says it can take some
    }
    const char* ct = std::getenv("COLORTERM");
    e.vraies_couleurs =
        ct != nullptr && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
    e.demi_blocs = caracteres_utf8();
    e.perdu = false;
    e.lignes = e.colonnes = -1;
    e.palette_connue = false;
    e.tout = true;
    e.sortie.clear();
    e.sortie.reserve(1 << 16);
    e.envoye = 0;
    console_reprise(); // a stop before now changes nothing here
    console_ecran_graphique(true);
    return true;
}

bool terminal_montre(const char* image, const Palette& palette) {
    if (e.perdu) return false;
    if (console_reprise()) { // the screen was given back in between: all again
        e.tout = true;
        e.sortie.clear();
        e.envoye = 0;
    }
    if (e.envoye < e.sortie.size()) { // the previous frame first
        ecrit();
        if (e.envoye < e.sortie.size()) return false;
    }
    winsize ws{}; // looked at every frame: a resize draws all again
    if (ioctl(e.fd, TIOCGWINSZ, &ws) != 0) ws = winsize{};
    if (ws.ws_row != e.lignes || ws.ws_col != e.colonnes) dispose(ws.ws_row, ws.ws_col);
    prend_palette(palette);

    const std::uint32_t avant = e.avant, fond = e.fond;
    const int curseur_l = e.curseur_l, curseur_c = e.curseur_c;
    const std::uint64_t naifs = compose(image);
    if (!e.sortie.empty()) {
        if (!e.a_nous && !peut_ecrire(0)) {
            e.sortie.clear();
        } else {
            ecrit();
        }
        if (e.envoye == 0) { // not taken at all: as if never composed
            e.sortie.clear();
            e.avant = avant;
            e.fond = fond;
            e.curseur_l = curseur_l;
            e.curseur_c = curseur_c;
            return false;
        }
    }
    // Taken, at least in part: the rest goes before anything else.
    e.cellules.swap(e.nouvelles);
    e.tout = false;
    e.comptes.octets_naifs += naifs;
    ++e.comptes.images_texte;
    return true;
}

void terminal_ferme() {
    // The last frame goes out whole, so that no sequence is left cut; a
    // terminal that takes nothing for a second is given up.
    for (int essais = 0; !e.perdu && e.envoye < e.sortie.size() && essais < 10; ++essais) {
        if (peut_ecrire(100)) ecrit();
    }
    e.sortie.clear();
    e.envoye = 0;
    if (e.a_nous) close(e.fd);
    e.fd = -1;
    console_ecran_graphique(false);
}

} // namespace

const Sortie sortie_terminal{"terminal", terminal_ouvre, terminal_montre, nullptr, terminal_ferme};

CompteursTerminal compteurs_terminal() {
    return e.comptes;
}

} // namespace toupie::plateforme
