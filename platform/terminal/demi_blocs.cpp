#include "platform/terminal/demi_blocs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/echelle.h"
#include "platform/nombre.h"
#include "platform/terminal/couleurs_256.h"
#include "platform/vga.h"

namespace toupie::plateforme {

namespace {

constexpr std::uint32_t INCONNUE = 0xFFFFFFFF; // the terminal's own colour, or not known
constexpr char DEMI_HAUT[] = "\xE2\x96\x80";   // U+2580, upper half block

// The most a picture can use: one cell a pixel column, half a cell a pixel row.
constexpr int COLONNES_MAX = LARGEUR_VGA, RANGEES_MAX = HAUTEUR_VGA / 2;

// Without its size in pixels, a cell is taken as the VGA's text cell: 8x16,
// two square halves; without its size in cells, the terminal as 80x24.
constexpr int CELLULE_L = 8, CELLULE_H = 16;
constexpr int LIGNES_DEFAUT = 24, COLONNES_DEFAUT = 80;

// The picture in cells, and what the terminal shows of it.
struct DemiBlocs {
    // Where the picture sits, in cells.
    int x0 = 0, y0 = 0, largeur = 0, rangees = 0;
    std::vector<int> source_x; // per picture column, the pixel's column
    std::vector<int> source_y; // per half cell row, the offset of the pixel's row

    // What the terminal shows, per picture cell: upper colour << 32 | lower colour.
    std::vector<std::uint64_t> cellules, nouvelles;
    std::uint32_t avant = 0, fond = 0; // the colours in force
    int curseur_l = -1, curseur_c = -1;
    struct {
        std::uint32_t avant, fond;
        int curseur_l, curseur_c;
    } garde{}; // the same before the picture being composed

    std::uint8_t palette[256][3]{};
    bool palette_connue = false;          // forgotten at each layout: the terminal may be another
    std::uint32_t code[256]{};            // 0xRRGGBB, or the 256-colour index
    std::uint8_t longueur_couleur[256]{}; // its parameters' length, for the naive count
};

// The one half-block picture of the terminal.
DemiBlocs d;

// The terminal's size in cells, 80x24 when it does not say.
int lignes_de(const Terminal& t) {
    return t.lignes > 0 && t.colonnes > 0 ? t.lignes : LIGNES_DEFAUT;
}
int colonnes_de(const Terminal& t) {
    return t.lignes > 0 && t.colonnes > 0 ? t.colonnes : COLONNES_DEFAUT;
}

// Past this many cells a terminal is only erased: painting them would cost more than a picture.
constexpr long long PEINTURE_MAX = 1 << 18;

int chiffres(int n) {
    return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// A colour's code: 0xRRGGBB in 24-bit colour, else the 256 colours' nearest.
std::uint32_t code_de(bool vraies_couleurs, const std::uint8_t rgb[3]) {
    const int r = composante_8(rgb[0]), g = composante_8(rgb[1]), b = composante_8(rgb[2]);
    return vraies_couleurs ? static_cast<std::uint32_t>(r << 16 | g << 8 | b) : index_256(r, g, b);
}

void parametres(bool vraies_couleurs, std::string& s, std::uint32_t code) {
    if (vraies_couleurs) {
        ajoute_nombre(s, static_cast<int>(code >> 16));
        s += ';';
        ajoute_nombre(s, static_cast<int>((code >> 8) & 0xFF));
        s += ';';
        ajoute_nombre(s, static_cast<int>(code & 0xFF));
    } else {
        ajoute_nombre(s, static_cast<int>(code));
    }
}

void couleurs(std::string& s, bool vraies_couleurs, std::uint32_t avant, std::uint32_t fond) {
    const bool a = avant != INCONNUE && avant != d.avant;
    const bool f = fond != d.fond;
    if (!a && !f) return;
    const char* mode = vraies_couleurs ? "2;" : "5;";
    s += "\x1b[";
    if (a) {
        s += "38;";
        s += mode;
        parametres(vraies_couleurs, s, avant);
        d.avant = avant;
    }
    if (f) {
        s += a ? ";48;" : "48;";
        s += mode;
        parametres(vraies_couleurs, s, fond);
        d.fond = fond;
    }
    s += 'm';
}

void place(std::string& s, int l, int c) {
    if (l == d.curseur_l && c == d.curseur_c) return;
    if (l == d.curseur_l && c > d.curseur_c && d.curseur_c >= 0) {
        s += "\x1b[";
        if (c - d.curseur_c > 1) ajoute_nombre(s, c - d.curseur_c);
        s += 'C';
    } else {
        s += "\x1b[";
        ajoute_nombre(s, l + 1);
        s += ';';
        ajoute_nombre(s, c + 1);
        s += 'H';
    }
    d.curseur_l = l;
    d.curseur_c = c;
}

// `n` blanks from cell (`l`, `c`) on.
void blancs(std::string& s, int l, int c, int n) {
    if (n <= 0) return;
    s += "\x1b[";
    ajoute_nombre(s, l + 1);
    s += ';';
    ajoute_nombre(s, c + 1);
    s += 'H';
    s.append(static_cast<std::size_t>(n), ' ');
}

void prend_palette(bool vraies_couleurs, const Palette& p) {
    if (d.palette_connue && std::memcmp(d.palette, p, sizeof d.palette) == 0) return;
    std::memcpy(d.palette, p, sizeof d.palette);
    d.palette_connue = true;
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = d.code[i] = code_de(vraies_couleurs, p[i]);
        d.longueur_couleur[i] = static_cast<std::uint8_t>(
            vraies_couleurs ? chiffres(static_cast<int>(c >> 16)) +
                                  chiffres(static_cast<int>((c >> 8) & 0xFF)) +
                                  chiffres(static_cast<int>(c & 0xFF)) + 2
                            : chiffres(static_cast<int>(c)));
    }
}

// In the terminal's pixels when it tells them: its cells are seldom two squares.
bool dispose(const Terminal& t) {
    const int lignes = lignes_de(t), colonnes = colonnes_de(t);
    int cellule_l = t.cellule_l, cellule_h = t.cellule_h;
    d.palette_connue = false;
    if (cellule_l <= 0 || cellule_h <= 0) {
        cellule_l = CELLULE_L;
        cellule_h = CELLULE_H;
    }
    // Cells past what the picture can show stay the letterbox's.
    const int max_c = std::min(colonnes, COLONNES_MAX), max_r = std::min(lignes, RANGEES_MAX);
    const Aire a = aire_43(static_cast<long long>(max_c) * cellule_l,
                           static_cast<long long>(max_r) * cellule_h);
    // The nearest whole columns and half cells, then whole cells.
    const auto l = static_cast<int>((2 * a.largeur + cellule_l) / (2LL * cellule_l));
    const auto demis = static_cast<int>((4 * a.hauteur + cellule_h) / (2LL * cellule_h));
    d.largeur = std::max(1, l);
    d.rangees = std::max(1, demis / 2);
    const int h = 2 * d.rangees;
    d.x0 = (colonnes - d.largeur) / 2;
    d.y0 = (lignes - d.rangees) / 2;
    // Nearest pixel to each half cell's centre.
    d.source_x.resize(static_cast<std::size_t>(d.largeur));
    for (int c = 0; c < d.largeur; ++c)
        d.source_x[static_cast<std::size_t>(c)] = source_de(c, d.largeur, LARGEUR_VGA);
    d.source_y.resize(static_cast<std::size_t>(h));
    for (int j = 0; j < h; ++j) {
        // Without half blocks both halves show the pixel at the cell's centre.
        const int y =
            t.demi ? source_de(j, h, HAUTEUR_VGA) : source_de(j / 2, d.rangees, HAUTEUR_VGA);
        d.source_y[static_cast<std::size_t>(j)] = y * LARGEUR_VGA;
    }
    d.cellules.assign(static_cast<std::size_t>(d.largeur) * static_cast<std::size_t>(d.rangees), 0);
    d.nouvelles.assign(d.cellules.size(), 0);
    return true; // any terminal shows text
}

long long compose(const Terminal& t, std::string& s, const unsigned char* pixels,
                  const Palette& palette, bool tout) {
    prend_palette(t.vraies_couleurs, palette);
    d.garde = {d.avant, d.fond, d.curseur_l, d.curseur_c};
    std::uint64_t naifs = 4; // the clear
    if (tout) {
        efface_a_la_bordure(s, palette, t.vraies_couleurs, t.bce, lignes_de(t), colonnes_de(t),
                            {d.x0, d.y0, d.largeur, d.rangees});
        d.avant = INCONNUE;
        d.fond = d.code[0];
        d.curseur_l = d.curseur_c = -1;
    }
    std::size_t i = 0;
    for (int r = 0; r < d.rangees; ++r) {
        const auto j = 2 * static_cast<std::size_t>(r);
        const unsigned char* haut = pixels + d.source_y[j];
        const unsigned char* bas = pixels + d.source_y[j + 1];
        const int l = d.y0 + r;
        naifs += static_cast<std::uint64_t>(4 + chiffres(l + 1) + chiffres(d.x0 + 1));
        for (int c = 0; c < d.largeur; ++c, ++i) {
            const int sx = d.source_x[static_cast<std::size_t>(c)];
            const unsigned char ph = haut[sx], pb = bas[sx];
            naifs += 17u + d.longueur_couleur[ph] + d.longueur_couleur[pb];
            const std::uint32_t h = d.code[ph], b = d.code[pb];
            const std::uint64_t v = static_cast<std::uint64_t>(h) << 32 | b;
            d.nouvelles[i] = v;
            if (!tout && d.cellules[i] == v) continue;
            place(s, l, d.x0 + c);
            if (h == b) { // one colour: a blank on that background says it in fewer bytes
                couleurs(s, t.vraies_couleurs, INCONNUE, b);
                s += ' ';
            } else {
                couleurs(s, t.vraies_couleurs, h, b);
                s += DEMI_HAUT;
            }
            ++d.curseur_c; // past the last column the terminal waits to wrap: never used
        }
    }
    return static_cast<long long>(naifs);
}

void prise() {
    d.cellules.swap(d.nouvelles);
}

void refusee() {
    d.avant = d.garde.avant;
    d.fond = d.garde.fond;
    d.curseur_l = d.garde.curseur_l;
    d.curseur_c = d.garde.curseur_c;
}

void efface(std::string&) {} // text only: the screen's own

} // namespace

const Codeur codeur_demi_blocs{Codage::demi_blocs, dispose, compose, prise, refusee, efface};

void efface_a_la_bordure(std::string& s, const Palette& palette, bool vraies_couleurs, bool bce,
                         int lignes, int colonnes, Zone image) {
    s += vraies_couleurs ? "\x1b[0;48;2;" : "\x1b[0;48;5;";
    parametres(vraies_couleurs, s, code_de(vraies_couleurs, palette[0]));
    s += "m\x1b[2J"; // erased in the background colour in force, by most terminals
    if (bce || lignes <= 0 || colonnes <= 0 ||
        static_cast<long long>(lignes) * colonnes > PEINTURE_MAX)
        return;
    for (int l = 0; l < lignes; ++l) {
        if (l < image.y0 || l >= image.y0 + image.rangees || image.largeur <= 0) {
            blancs(s, l, 0, colonnes);
        } else {
            blancs(s, l, 0, std::min(image.x0, colonnes));
            blancs(s, l, image.x0 + image.largeur, colonnes - image.x0 - image.largeur);
        }
    }
}

} // namespace toupie::plateforme
