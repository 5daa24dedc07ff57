#include "tests/support/image_ecran.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <map>

namespace toupie::test {

namespace {

struct Etendue {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive; empty when x1 < x0
    bool vide() const { return x1 < x0; }
    void ajoute(int x, int y) {
        if (vide()) {
            x0 = x1 = x;
            y0 = y1 = y;
            return;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
};

Etendue objet_ecran(const Capture& c, const Boite& z) {
    Etendue e;
    for (int y = std::max(0, z.y0); y < std::min(c.hauteur, z.y0 + z.hauteur); ++y)
        for (int x = std::max(0, z.x0); x < std::min(c.largeur, z.x0 + z.largeur); ++x)
            if (objet(c.at(x, y))) e.ajoute(x, y);
    return e;
}

Etendue objet_trame(const Trame& t) {
    static std::map<const std::uint32_t*, Etendue> connues; // the frames live for the program
    const auto i = connues.find(t.data());
    if (i != connues.end()) return i->second;
    Etendue e;
    for (int y = 0; y < HAUTEUR_TRAME; ++y)
        for (int x = 0; x < LARGEUR_TRAME; ++x)
            if (objet(t[static_cast<std::size_t>(y * LARGEUR_TRAME + x)])) e.ajoute(x, y);
    connues[t.data()] = e;
    return e;
}

// One axis of the grid: grid unit g (a pixel, a half cell or a cell) begins at
// debut(g) on the screen.
struct Axe {
    int origine = 0;
    int unite = 1; // a cell in screen pixels
    int coupe = 0; // half cells: the upper half's height; 0 for whole cells
    int n = 0;     // grid units
    int par_cellule() const { return coupe > 0 ? 2 : 1; }
    int relatif(int g) const { return g / par_cellule() * unite + g % par_cellule() * coupe; }
    int debut(int g) const { return origine + relatif(g); }
    // The grid unit under screen coordinate v, -1 outside; `bord`: within a
    // pixel of a cell's or a half's edge, where fonts and rounding differ.
    int unite_de(int v, bool& bord) const {
        const int d = v - origine;
        bord = false;
        if (d < 0 || d >= relatif(n)) return -1;
        const int cellule = d / unite, dans = d % unite;
        if (unite > 1) bord = dans == 0 || dans == unite - 1;
        if (coupe == 0) return cellule;
        if (dans == coupe || dans == coupe - 1) bord = true;
        return 2 * cellule + (dans >= coupe ? 1 : 0);
    }
};

// The source pixel of grid unit g of n over `taille`: its centre's nearest,
// or the pixel at its start (the two roundings a scaler uses).
int centre(int g, int n, int taille) {
    return (2 * g + 1) * taille / (2 * n);
}
int debut_source(int g, int n, int taille) {
    return g * taille / n;
}

long plafond(long a, long b) { // a / b rounded up, b > 0
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Boxes of one axis in which the frame's object [s0, s1] falls on the screen's [v0, v1].
std::vector<Axe> axes_possibles(int s0, int s1, int v0, int v1, int taille, const Axe& forme,
                                int zmin, int zmax) {
    std::vector<Axe> r;
    const int par = forme.par_cellule();
    const double unite_par = double(forme.unite) / par; // screen pixels a grid unit, about
    const double estime = (v1 - v0 + 1) / unite_par * taille / (s1 - s0 + 1);
    const int tol = forme.unite > 1 ? 1 : 2;
    for (int n = std::max(par, int(estime * 0.8) / par * par); n <= int(estime * 1.25) + par;
         n += par) {
        for (const bool au_centre : {true, false}) {
            // The first unit whose source is at s0 or past it, the last at s1 or before.
            const long t = taille, nn = n;
            const long gmin =
                au_centre ? std::max(0L, plafond(2 * nn * s0 - t, 2 * t)) : plafond(nn * s0, t);
            const long gmax = std::min(nn - 1, au_centre ? plafond(2 * nn * (s1 + 1) - t, 2 * t) - 1
                                                         : plafond(nn * (s1 + 1), t) - 1);
            if (gmin >= n || gmax < gmin) continue;
            Axe a = forme;
            a.n = n;
            a.origine = v0 - a.relatif(int(gmin));
            if (a.unite > 1 && ((a.origine - forme.origine) % a.unite + a.unite) % a.unite != 0)
                continue; // off the cells' places
            const int fin = a.debut(int(gmax) + 1) - 1;
            if (std::abs(fin - v1) > tol) continue;
            if (a.origine < zmin || a.debut(n) > zmax) continue;
            if (std::none_of(r.begin(), r.end(),
                             [&](const Axe& b) { return b.origine == a.origine && b.n == a.n; }))
                r.push_back(a);
        }
    }
    return r;
}

struct Candidat {
    int angle;
    Axe x, y;
    long apercu; // mismatches on a sparse sample
};

// The screen's pixel (px, py) against the frame through the grid; false when it
// is not compared (outside, or on an edge).
bool compare(const Capture& c, const Trame& t, const Candidat& k, int px, int py, int ecart,
             bool& egal) {
    bool bx = false, by = false;
    const int gx = k.x.unite_de(px, bx), gy = k.y.unite_de(py, by);
    if (gx < 0 || gy < 0 || bx || by) return false;
    const std::uint32_t vu = c.at(px, py);
    const auto a = [&](int sx, int sy) {
        return proche(vu, t[static_cast<std::size_t>(sy * LARGEUR_TRAME + sx)], ecart);
    };
    egal = a(centre(gx, k.x.n, LARGEUR_TRAME), centre(gy, k.y.n, HAUTEUR_TRAME)) ||
           a(debut_source(gx, k.x.n, LARGEUR_TRAME), debut_source(gy, k.y.n, HAUTEUR_TRAME));
    return true;
}

// Mismatches in the box, counted up to `limite`; `trame`: only every fourth
// row and column of the object's place, where frames of near angles differ.
long ecarts_boite(const Capture& c, const Trame& t, const Candidat& k, int ecart, long limite,
                  const Etendue* trame = nullptr) {
    long n = 0;
    int y0 = k.y.origine, y1 = k.y.debut(k.y.n), x0 = k.x.origine, x1 = k.x.debut(k.x.n);
    if (trame != nullptr) {
        y0 = std::max(y0, trame->y0 - 2);
        y1 = std::min(y1, trame->y1 + 3);
        x0 = std::max(x0, trame->x0 - 2);
        x1 = std::min(x1, trame->x1 + 3);
    }
    for (int py = y0; py < y1; ++py) {
        const bool toute = trame == nullptr || py % 4 == 0;
        for (int px = x0; px < x1; px += toute ? 1 : 4) {
            bool egal = true;
            if (compare(c, t, k, px, py, ecart, egal) && !egal && ++n > limite) return n;
        }
    }
    return n;
}

long apercu(const Capture& c, const Trame& t, const Candidat& k, const Etendue& e, int ecart) {
    long n = 0;
    constexpr int PAS = 24;
    for (int i = 0; i < PAS; ++i)
        for (int j = 0; j < PAS; ++j) {
            const int px = e.x0 + (e.x1 - e.x0) * (2 * j + 1) / (2 * PAS);
            const int py = e.y0 + (e.y1 - e.y0) * (2 * i + 1) / (2 * PAS);
            bool egal = true;
            if (compare(c, t, k, px, py, ecart, egal) && !egal && ++n > 8) return n;
        }
    return n;
}

// The largest period of the positions, at most `residus` values apart from a
// few strays: the cell size, and its residues by count.
bool periode(const std::vector<int>& positions, int residus, int& p, std::vector<int>& restes) {
    if (positions.size() < 16) return false;
    for (p = 64; p >= 3; --p) {
        std::vector<long> compte(static_cast<std::size_t>(p), 0);
        for (const int v : positions)
            ++compte[static_cast<std::size_t>(v % p)];
        std::vector<int> ordre(static_cast<std::size_t>(p));
        for (int i = 0; i < p; ++i)
            ordre[static_cast<std::size_t>(i)] = i;
        std::sort(ordre.begin(), ordre.end(), [&](int a, int b) {
            return compte[static_cast<std::size_t>(a)] > compte[static_cast<std::size_t>(b)];
        });
        long dans = 0;
        for (int i = 0; i < residus; ++i)
            dans += compte[static_cast<std::size_t>(ordre[static_cast<std::size_t>(i)])];
        if (dans * 100 >= long(positions.size()) * 98) {
            restes.assign(ordre.begin(), ordre.begin() + residus);
            if (residus == 2 && compte[static_cast<std::size_t>(restes[1])] == 0) restes.pop_back();
            return true;
        }
    }
    return false;
}

} // namespace

bool objet(std::uint32_t rgb) {
    const int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
    return b >= r + 24 && b >= g + 24;
}

Trouvee trouve_image(const Capture& c, const Boite& zone, const std::vector<Trame>& trames,
                     const Recherche& r) {
    Trouvee res;
    const Etendue e = objet_ecran(c, zone);
    if (e.vide()) return res;
    // The shapes the grid may take on each axis.
    std::vector<Axe> formes_x, formes_y;
    if (r.grille == Grille::pixels) {
        formes_x.push_back({});
        formes_y.push_back({});
    } else {
        // Colours change only where cells (or halves) meet.
        std::vector<int> cx, cy;
        for (int y = e.y0; y <= e.y1; ++y)
            for (int x = e.x0 + 1; x <= e.x1; ++x)
                if (c.at(x, y) != c.at(x - 1, y)) cx.push_back(x);
        for (int y = e.y0 + 1; y <= e.y1; ++y)
            for (int x = e.x0; x <= e.x1; ++x)
                if (c.at(x, y) != c.at(x, y - 1)) cy.push_back(y);
        int pl = 0, ph = 0;
        std::vector<int> rx, ry;
        const bool demi = r.grille == Grille::demi_blocs;
        if (!periode(cx, 1, pl, rx) || !periode(cy, demi ? 2 : 1, ph, ry)) return res;
        formes_x.push_back({rx[0], pl, 0, 0});
        if (!demi || ry.size() < 2) {
            formes_y.push_back({ry[0], ph, 0, 0});
        } else { // which of the two is where cells begin: both tried
            formes_y.push_back({ry[0], ph, (ry[1] - ry[0] + ph) % ph, 0});
            formes_y.push_back({ry[1], ph, (ry[0] - ry[1] + ph) % ph, 0});
        }
    }
    std::vector<Candidat> candidats;
    for (int a = 0; a < int(trames.size()); ++a) {
        const Trame& t = trames[static_cast<std::size_t>(a)];
        const Etendue s = objet_trame(t);
        if (s.vide()) continue;
        for (const Axe& fx : formes_x)
            for (const Axe& fy : formes_y) {
                const auto xs = axes_possibles(s.x0, s.x1, e.x0, e.x1, LARGEUR_TRAME, fx, zone.x0,
                                               zone.x0 + zone.largeur);
                const auto ys = axes_possibles(s.y0, s.y1, e.y0, e.y1, HAUTEUR_TRAME, fy, zone.y0,
                                               zone.y0 + zone.hauteur);
                for (const Axe& ax : xs)
                    for (const Axe& ay : ys) {
                        // A picture of pixels is 4:3, about: the other boxes are not looked at.
                        if (r.grille == Grille::pixels &&
                            std::abs(ax.n * 3 - ay.n * 4) * 25 > ax.n * 3)
                            continue;
                        Candidat k{a, ax, ay, 0};
                        k.apercu = apercu(c, t, k, e, r.ecart);
                        candidats.push_back(k);
                    }
            }
    }
    if (candidats.empty()) return res;
    // Where the picture's border has the colour around it (a black border on a
    // terminal cleared to it), boxes a little larger or smaller match as well,
    // thousands of them on a sparse sample: of those alike, the nearest to 4:3
    // first, as the picture is.
    const auto hors_43 = [](const Candidat& k) {
        return std::abs((k.x.debut(k.x.n) - k.x.origine) * 3 -
                        (k.y.debut(k.y.n) - k.y.origine) * 4);
    };
    const auto par_apercu = [&](const Candidat& a, const Candidat& b) {
        return a.apercu != b.apercu ? a.apercu < b.apercu : hors_43(a) < hors_43(b);
    };
    // The likeliest first, each counted only as far as the best so far: on a
    // lattice over the object, then whole for the best of those.
    std::sort(candidats.begin(), candidats.end(), par_apercu);
    candidats.resize(std::min<std::size_t>(candidats.size(), 300));
    long meilleur = std::numeric_limits<long>::max();
    for (Candidat& k : candidats) {
        k.apercu =
            ecarts_boite(c, trames[static_cast<std::size_t>(k.angle)], k, r.ecart, meilleur, &e);
        meilleur = std::min(meilleur, k.apercu);
    }
    std::sort(candidats.begin(), candidats.end(), par_apercu);
    meilleur = std::numeric_limits<long>::max();
    const Candidat* choisi = nullptr;
    // Every one clean on the lattice may be exact, the first of them exact is
    // the answer; else the best of the first ten.
    for (std::size_t i = 0; i < candidats.size(); ++i) {
        const Candidat& k = candidats[i];
        if (i >= 10 && k.apercu > 0) break;
        const long n =
            ecarts_boite(c, trames[static_cast<std::size_t>(k.angle)], k, r.ecart, meilleur);
        if (n < meilleur) {
            meilleur = n;
            choisi = &k;
        }
        if (meilleur == 0) break;
    }
    res.angle = choisi->angle;
    res.ecarts = meilleur;
    res.boite = {choisi->x.origine, choisi->y.origine,
                 choisi->x.debut(choisi->x.n) - choisi->x.origine,
                 choisi->y.debut(choisi->y.n) - choisi->y.origine};
    res.colonnes = choisi->x.n;
    res.rangees = choisi->y.n;
    res.cellule_l = choisi->x.unite;
    res.cellule_h = choisi->y.unite;
    return res;
}

bool ecrit_ppm(const Capture& c, const std::string& chemin) {
    FILE* f = std::fopen(chemin.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", c.largeur, c.hauteur);
    std::vector<unsigned char> ligne(static_cast<std::size_t>(c.largeur) * 3);
    for (int y = 0; y < c.hauteur; ++y) {
        for (int x = 0; x < c.largeur; ++x) {
            const std::uint32_t p = c.at(x, y);
            ligne[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(p >> 16);
            ligne[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(p >> 8);
            ligne[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(p);
        }
        std::fwrite(ligne.data(), 1, ligne.size(), f);
    }
    return std::fclose(f) == 0;
}

bool proche(std::uint32_t a, std::uint32_t b, int ecart) {
    for (int k = 0; k < 24; k += 8) {
        const int d = int((a >> k) & 0xFF) - int((b >> k) & 0xFF);
        if (d > ecart || d < -ecart) return false;
    }
    return true;
}

} // namespace toupie::test
