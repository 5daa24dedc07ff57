#include "platform/terminal/sixel.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/nombre.h"
#include "platform/vga.h"

namespace toupie::plateforme {

namespace {

// A run of one sixel character.
void suite(std::string& s, char c, int n) {
    if (n <= 0) return;
    if (n > 3) {
        s += '!';
        ajoute_nombre(s, n);
        s += c;
    } else {
        s.append(static_cast<std::size_t>(n), c);
    }
}

// One colour's line of a band, built column after column.
struct Ligne {
    std::string octets;
    int position = 0; // output columns written so far
    char car = 0;     // the run in progress
    int longueur = 0;
    bool utilisee = false;
};

void ajoute(Ligne& l, int x, char c, int n) {
    if (x > l.position) { // a gap: nothing of this colour there
        if (l.car == '?') {
            l.longueur += x - l.position;
        } else {
            suite(l.octets, l.car, l.longueur);
            l.car = '?';
            l.longueur = x - l.position;
        }
    }
    if (c == l.car) {
        l.longueur += n;
    } else {
        suite(l.octets, l.car, l.longueur);
        l.car = c;
        l.longueur = n;
    }
    l.position = x + n;
}

} // namespace

std::uint8_t pourcent_sixel(std::uint8_t niveau6) {
    // Terminals turn a percentage back into 8 bits in two ways: xterm through
    // 16 bits, p * 65535 / 100 truncated, then its high byte; others round
    // p * 255 / 100. The percentage nearest under both, the sum of the two
    // errors on a tie.
    const int cible = composante_8(niveau6);
    int meilleur = 0, ecart = 1 << 30;
    for (int p = 0; p <= 100; ++p) {
        const int a = std::abs((p * 65535 / 100 >> 8) - cible);
        const int b = std::abs((p * 255 + 50) / 100 - cible);
        const int e = std::max(a, b) * 1000 + a + b;
        if (e < ecart) {
            ecart = e;
            meilleur = p;
        }
    }
    return static_cast<std::uint8_t>(meilleur);
}

namespace {

// The output rows of a band (6 at most) as the source rows that give them,
// each with the bits of its output rows.
struct Bande {
    int sources[6]{}; // offsets of the source rows in the image
    int masques[6]{};
    int n = 0;
};

// The band of output rows `y0` to `y1`, from the source row of each (-1: the blank above).
Bande bande_de(const std::vector<int>& rangee, int y0, int y1) {
    Bande b;
    for (int y = y0; y < y1; ++y) {
        const int r = rangee[static_cast<std::size_t>(y)];
        if (r < 0) continue;
        if (b.n > 0 && b.sources[b.n - 1] == r * LARGEUR_VGA) {
            b.masques[b.n - 1] |= 1 << (y - y0);
        } else {
            b.sources[b.n] = r * LARGEUR_VGA;
            b.masques[b.n++] = 1 << (y - y0);
        }
    }
    return b;
}

// The raster attributes, then the colours this picture uses, defined once.
// Pixels of colour 0 of the registers' are drawn too (P2 = 1 leaves only the
// pixels not drawn at all as they were).
void entete(std::string& s, const unsigned char* image, const Palette& palette, int largeur,
            int hauteur) {
    s += "\x1bP0;1;0q\"1;1;";
    ajoute_nombre(s, largeur);
    s += ';';
    ajoute_nombre(s, hauteur);
    bool utilisee[256]{};
    for (int i = 0; i < LARGEUR_VGA * HAUTEUR_VGA; ++i)
        utilisee[image[i]] = true;
    for (int i = 0; i < 256; ++i) {
        if (!utilisee[i]) continue;
        s += '#';
        ajoute_nombre(s, i);
        s += ";2;";
        ajoute_nombre(s, pourcent_sixel(palette[i][0]));
        s += ';';
        ajoute_nombre(s, pourcent_sixel(palette[i][1]));
        s += ';';
        ajoute_nombre(s, pourcent_sixel(palette[i][2]));
    }
}

// One band: each colour's line, its columns in runs, lines apart by '$'.
// `debut` gives each source column's first output column.
void encode_bande(std::string& s, const unsigned char* image, const Bande& b,
                  const int (&debut)[LARGEUR_VGA + 1]) {
    static Ligne lignes[256];
    int couleurs[256];
    int n = 0;
    for (int sx = 0, fin; sx < LARGEUR_VGA; sx = fin) {
        // The columns that have the same pixels as this one, taken at once.
        auto meme_colonne = [&](int autre) {
            for (int k = 0; k < b.n; ++k)
                if (image[b.sources[k] + autre] != image[b.sources[k] + sx]) return false;
            return true;
        };
        fin = sx + 1;
        while (fin < LARGEUR_VGA && meme_colonne(fin))
            ++fin;
        const int x = debut[sx], largeur_sx = debut[fin] - x;
        if (largeur_sx <= 0) continue;
        // The column's pixels, as bits per colour.
        unsigned char indices[6];
        int bits[6], m = 0;
        for (int k = 0; k < b.n; ++k) {
            const unsigned char i = image[b.sources[k] + sx];
            int j = 0;
            while (j < m && indices[j] != i)
                ++j;
            if (j == m) {
                indices[m] = i;
                bits[m++] = 0;
            }
            bits[j] |= b.masques[k];
        }
        for (int j = 0; j < m; ++j) {
            Ligne& l = lignes[indices[j]];
            if (!l.utilisee) {
                l.octets.clear();
                l.position = 0;
                l.car = 0;
                l.longueur = 0;
                l.utilisee = true;
                couleurs[n++] = indices[j];
            }
            ajoute(l, x, static_cast<char>(63 + bits[j]), largeur_sx);
        }
    }
    for (int j = 0; j < n; ++j) {
        Ligne& l = lignes[couleurs[j]];
        suite(l.octets, l.car, l.longueur);
        s += '#';
        ajoute_nombre(s, couleurs[j]);
        s += l.octets;
        if (j + 1 < n) s += '$';
        l.utilisee = false;
    }
}

} // namespace

void encode_sixel(std::string& s, const unsigned char* image, const Palette& palette,
                  const Cadre& c, int y_debut) {
    const int largeur = c.dx + c.largeur;
    y_debut = std::clamp(y_debut, 0, c.dy + c.hauteur - 1);
    const int hauteur = c.dy + c.hauteur - y_debut;

    // Source rows of each output row (-1: the blank above), and the run of
    // output columns that each source column covers.
    std::vector<int> rangee(static_cast<std::size_t>(hauteur), -1);
    for (int y = std::max(0, c.dy - y_debut); y < hauteur; ++y)
        rangee[static_cast<std::size_t>(y)] = source_de(y + y_debut - c.dy, c.hauteur, HAUTEUR_VGA);
    int debut[LARGEUR_VGA + 1];
    debuts_colonnes(c.largeur, debut);
    for (int& x : debut)
        x += c.dx;

    entete(s, image, palette, largeur, hauteur);
    for (int y0 = 0; y0 < hauteur; y0 += 6) { // bands of six rows, apart by '-'
        const int y1 = std::min(hauteur, y0 + 6);
        encode_bande(s, image, bande_de(rangee, y0, y1), debut);
        if (y1 < hauteur) s += '-';
    }
    s += "\x1b\\";
}

} // namespace toupie::plateforme
