#include "platform/terminal/demi_blocs.h"

#include <algorithm>
#include <cstring>

#include "platform/terminal/couleurs_256.h"
#include "platform/echelle.h"
#include "platform/nombre.h"
#include "platform/vga.h"

namespace toupie::plateforme {

namespace {

constexpr std::uint32_t INCONNUE = 0xFFFFFFFF; // the terminal's own colour, or not known
constexpr char DEMI_HAUT[] = "\xE2\x96\x80";   // U+2580, upper half block

static_assert(COLONNES_MAX == LARGEUR_VGA && RANGEES_MAX == HAUTEUR_VGA / 2);

// Without its size in pixels, a cell is taken as the VGA's text cell: 8x16,
// two square halves.
constexpr int CELLULE_L = 8, CELLULE_H = 16;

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

void couleurs(DemiBlocs& d, std::string& s, std::uint32_t avant, std::uint32_t fond) {
    const bool a = avant != INCONNUE && avant != d.avant;
    const bool f = fond != d.fond;
    if (!a && !f) return;
    const char* mode = d.vraies_couleurs ? "2;" : "5;";
    s += "\x1b[";
    if (a) {
        s += "38;";
        s += mode;
        parametres(d.vraies_couleurs, s, avant);
        d.avant = avant;
    }
    if (f) {
        s += a ? ";48;" : "48;";
        s += mode;
        parametres(d.vraies_couleurs, s, fond);
        d.fond = fond;
    }
    s += 'm';
}

void place(DemiBlocs& d, std::string& s, int l, int c) {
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

void prend_palette(DemiBlocs& d, const Palette& p) {
    if (d.palette_connue && std::memcmp(d.palette, p, sizeof d.palette) == 0) return;
    std::memcpy(d.palette, p, sizeof d.palette);
    d.palette_connue = true;
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = d.code[i] = code_de(d.vraies_couleurs, p[i]);
        d.longueur_couleur[i] = static_cast<std::uint8_t>(
            d.vraies_couleurs ? chiffres(static_cast<int>(c >> 16)) +
                                    chiffres(static_cast<int>((c >> 8) & 0xFF)) +
                                    chiffres(static_cast<int>(c & 0xFF)) + 2
                              : chiffres(static_cast<int>(c)));
    }
}

} // namespace

void dispose_demi_blocs(DemiBlocs& d, int lignes, int colonnes, int cellule_l, int cellule_h) {
    if (lignes <= 0 || colonnes <= 0) { // size unknown
        lignes = 24;
        colonnes = 80;
    }
    d.lignes = lignes;
    d.colonnes = colonnes;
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
            d.demi ? source_de(j, h, HAUTEUR_VGA) : source_de(j / 2, d.rangees, HAUTEUR_VGA);
        d.source_y[static_cast<std::size_t>(j)] = y * LARGEUR_VGA;
    }
    d.cellules.assign(static_cast<std::size_t>(d.largeur) * static_cast<std::size_t>(d.rangees), 0);
    d.nouvelles.assign(d.cellules.size(), 0);
}

std::uint64_t compose_demi_blocs(DemiBlocs& d, std::string& s, const unsigned char* pixels,
                                 const Palette& palette, bool tout) {
    prend_palette(d, palette);
    d.garde = {d.avant, d.fond, d.curseur_l, d.curseur_c};
    std::uint64_t naifs = 4; // the clear
    if (tout) {
        efface_a_la_bordure(s, palette, d.vraies_couleurs, d.bce, d.lignes, d.colonnes,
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
            place(d, s, l, d.x0 + c);
            if (h == b) { // one colour: a blank on that background says it in fewer bytes
                couleurs(d, s, INCONNUE, b);
                s += ' ';
            } else {
                couleurs(d, s, h, b);
                s += DEMI_HAUT;
            }
            ++d.curseur_c; // past the last column the terminal waits to wrap: never used
        }
    }
    return naifs;
}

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

void demi_blocs_pris(DemiBlocs& d) {
    d.cellules.swap(d.nouvelles);
}

void demi_blocs_refuse(DemiBlocs& d) {
    d.avant = d.garde.avant;
    d.fond = d.garde.fond;
    d.curseur_l = d.garde.curseur_l;
    d.curseur_c = d.garde.curseur_c;
}

} // namespace toupie::plateforme
