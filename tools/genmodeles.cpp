// Writes the six model files of the viewer into a folder:
//   genmodeles DIR
// The output is deterministic, so the committed models/ can be checked
// against it. Every mesh is closed and wound counter-clockwise seen from
// outside ((B - A) x (C - A) points out), and lies within 27 units of the
// origin so that at the viewing distance of 100 it never leaves the picture.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/objet.h"

namespace toupie {

namespace {

constexpr double PI = 3.14159265358979323846;

struct Point {
    double x, y, z;
};

struct Face {
    int a, b, c;
    bool ab, bc, ca; // edge visibility flags of the format
};

struct Maillage {
    std::string nom;
    std::vector<Point> sommets;
    std::vector<Face> faces;
};

Point operator+(Point p, Point q) {
    return {p.x + q.x, p.y + q.y, p.z + q.z};
}
Point operator-(Point p, Point q) {
    return {p.x - q.x, p.y - q.y, p.z - q.z};
}
Point operator*(double k, Point p) {
    return {k * p.x, k * p.y, k * p.z};
}
double scalaire(Point p, Point q) {
    return p.x * q.x + p.y * q.y + p.z * q.z;
}
Point vectoriel(Point p, Point q) {
    return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
}
Point unitaire(Point p) {
    return (1.0 / std::sqrt(scalaire(p, p))) * p;
}

int ajoute(Maillage& m, Point p) {
    m.sommets.push_back(p);
    return static_cast<int>(m.sommets.size()) - 1;
}

// A triangle a, b, c counter-clockwise seen from outside; one that a pole
// collapses is left out.
void triangle(Maillage& m, int a, int b, int c, bool ab = true, bool bc = true, bool ca = true) {
    if (a != b && b != c && c != a) {
        m.faces.push_back({a, b, c, ab, bc, ca});
    }
}

// A quadrilateral a, b, c, d counter-clockwise seen from outside, split along a-c.
void quad(Maillage& m, int a, int b, int c, int d) {
    triangle(m, a, b, c, true, true, false);
    triangle(m, a, c, d, false, true, true);
}

// One circle of a surface of revolution about the y axis.
struct Cercle {
    double r, y;
    int n; // vertices on the circle; a radius of 0 is a pole (one vertex)
};

// The surface of revolution of a profile given from bottom to top. Circles
// with different vertex counts are stitched by angle, so a lid rim of 8
// can rise to a knob of 4.
Maillage revolution(const char* nom, const std::vector<Cercle>& profil) {
    Maillage m{nom, {}, {}};
    std::vector<int> premier;
    std::vector<int> compte;
    for (const Cercle& c : profil) {
        const int n = c.r == 0 ? 1 : c.n;
        premier.push_back(static_cast<int>(m.sommets.size()));
        compte.push_back(n);
        for (int j = 0; j < n; ++j) {
            const double t = 2 * PI * j / n;
            ajoute(m, {c.r * std::cos(t), c.y, c.r * std::sin(t)});
        }
    }
    for (std::size_t k = 0; k + 1 < profil.size(); ++k) {
        const int n1 = compte[k], n2 = compte[k + 1];
        auto bas = [&](int i) { return premier[k] + i % n1; };
        auto haut = [&](int j) { return premier[k + 1] + j % n2; };
        // Vertex i of a circle of n stands at the angle i / n of a turn; a pole at every angle.
        auto meme_angle = [&](int i, int j) { return n1 == 1 || n2 == 1 || i * n2 == j * n1; };
        int i = 0, j = 0;
        while (i < n1 || j < n2) {
            // Advance on the circle whose next vertex comes first (going up from x towards z).
            const bool avance_bas = j >= n2 || (i < n1 && (i + 1) * n2 <= (j + 1) * n1);
            if (avance_bas) {
                triangle(m, bas(i), haut(j), bas(i + 1), meme_angle(i, j), meme_angle(i + 1, j),
                         true);
                ++i;
            } else {
                triangle(m, bas(i), haut(j), haut(j + 1), meme_angle(i, j), true,
                         meme_angle(i, j + 1));
                ++j;
            }
        }
    }
    return m;
}

// A tube of `n` sides swept along a path in the xy plane, closed at both ends.
// rayons[k] is the size of the cross-section at path point k.
Maillage tube(const char* nom, const std::vector<Point>& chemin, const std::vector<double>& rayons,
              int n) {
    Maillage m{nom, {}, {}};
    const int sections = static_cast<int>(chemin.size());
    const Point B{0, 0, 1};
    for (int k = 0; k < sections; ++k) {
        const Point avant = unitaire(chemin[k > 0 ? k : 1] - chemin[k > 0 ? k - 1 : 0]);
        const Point apres =
            unitaire(chemin[k + 1 < sections ? k + 1 : k] - chemin[k + 1 < sections ? k : k - 1]);
        const Point T = unitaire(avant + apres);
        const Point N = vectoriel(B, T); // (T, N, B) is right-handed
        // At a bend the cross-section is mitred: stretched in the plane of the path.
        const double onglet = 1.0 / scalaire(T, apres);
        for (int j = 0; j < n; ++j) {
            const double t = 2 * PI * j / n;
            ajoute(m, chemin[k] + (rayons[k] * onglet * std::cos(t)) * N +
                          (rayons[k] * std::sin(t)) * B);
        }
    }
    auto s = [&](int k, int j) { return k * n + j % n; };
    for (int k = 0; k + 1 < sections; ++k) {
        for (int j = 0; j < n; ++j) {
            quad(m, s(k, j), s(k, j + 1), s(k + 1, j + 1), s(k + 1, j));
        }
    }
    for (int j = 1; j + 1 < n; ++j) { // the two ends, as fans
        triangle(m, s(0, 0), s(0, j + 1), s(0, j), j == 1, true, j + 2 == n);
        triangle(m, s(sections - 1, 0), s(sections - 1, j), s(sections - 1, j + 1), j == 1, true,
                 j + 2 == n);
    }
    return m;
}

Maillage cube() {
    constexpr double s = 15; // corners at 26 from the centre
    Maillage m{"Cube", {}, {}};
    for (int i = 0; i < 8; ++i) { // bit 0: x, bit 1: y, bit 2: z
        ajoute(m, {i & 1 ? s : -s, i & 2 ? s : -s, i & 4 ? s : -s});
    }
    quad(m, 0, 4, 6, 2); // -x
    quad(m, 1, 3, 7, 5); // +x
    quad(m, 0, 1, 5, 4); // -y
    quad(m, 2, 6, 7, 3); // +y
    quad(m, 0, 2, 3, 1); // -z
    quad(m, 4, 5, 7, 6); // +z
    return m;
}

// A ring about the z axis: 15 steps round the ring, 5 round the tube.
Maillage tore() {
    constexpr int grands = 15, petits = 5;
    constexpr double R = 18, r = 8;
    Maillage m{"Tore", {}, {}};
    for (int i = 0; i < grands; ++i) {
        for (int j = 0; j < petits; ++j) {
            const double u = 2 * PI * i / grands, v = 2 * PI * j / petits;
            ajoute(m, {(R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u),
                       r * std::sin(v)});
        }
    }
    auto s = [&](int i, int j) { return (i % grands) * petits + j % petits; };
    for (int i = 0; i < grands; ++i) {
        for (int j = 0; j < petits; ++j) {
            quad(m, s(i, j), s(i + 1, j), s(i + 1, j + 1), s(i, j + 1));
        }
    }
    return m;
}

Maillage cylindre() {
    constexpr int n = 36;
    return revolution("Cylindre", {{0, -21, 1}, {15, -21, n}, {15, 21, n}, {0, 21, 1}});
}

Maillage sphere() {
    constexpr int meridiens = 12, bandes = 7;
    constexpr double R = 25;
    std::vector<Cercle> profil{{0, -R, 1}};
    for (int k = 1; k < bandes; ++k) {
        const double phi = -PI / 2 + PI * k / bandes;
        profil.push_back({R * std::cos(phi), R * std::sin(phi), meridiens});
    }
    profil.push_back({0, R, 1});
    return revolution("Sphere", profil);
}

// Pointed at both ends, widest in the middle: a parabolic profile.
Maillage fuseau() {
    constexpr int n = 14, cercles = 5;
    constexpr double H = 26, R = 12;
    std::vector<Cercle> profil{{0, -H, 1}};
    for (int k = 1; k <= cercles; ++k) {
        const double t = -1 + 2.0 * k / (cercles + 1);
        profil.push_back({R * (1 - t * t), H * t, n});
    }
    profil.push_back({0, H, 1});
    return revolution("Fuseau", profil);
}

// Body, lid with its knob, spout and handle: four closed parts, the spout
// and the handle sunk into the body where they join it.
std::vector<Maillage> theiere() {
    std::vector<Maillage> parties;
    parties.push_back(revolution(
        "Corps",
        {{0, -11, 1}, {8.5, -11, 8}, {12.5, -7, 8}, {13.5, -1.5, 8}, {9, 5, 8}, {0, 5, 1}}));
    parties.push_back(
        revolution("Couvercle", {{0, 5, 1}, {9.6, 5, 8}, {1.3, 9, 4}, {3, 11, 4}, {0, 12, 1}}));
    parties.push_back(
        tube("Bec", {{8, -5, 0}, {16.5, -0.5, 0}, {22.5, 6.5, 0}}, {3.4, 2.4, 1.6}, 3));
    parties.push_back(tube("Anse", {{-7, 2.5, 0}, {-16.5, 3, 0}, {-19.5, -3.5, 0}, {-10, -7, 0}},
                           {1.8, 1.8, 1.8, 1.8}, 3));
    // Centred between spout and handle, then enlarged to the size of the other models.
    for (Maillage& m : parties) {
        for (Point& p : m.sommets) {
            p = 1.17 * (p + Point{-1.5, 0, 0});
        }
    }
    return parties;
}

// A coordinate with four decimals, whatever the locale; never "-0.0000".
std::string nombre(double v) {
    v = std::round(v * 10000) / 10000;
    if (v == 0) {
        v = 0; // drops the sign of a negative zero
    }
    char texte[32];
    const auto r = std::to_chars(texte, texte + sizeof texte, v, std::chars_format::fixed, 4);
    return std::string(texte, r.ptr);
}

void ecrit(const std::string& dossier, const char* fichier, const std::vector<Maillage>& objets) {
    std::size_t sommets = 0, faces = 0;
    for (const Maillage& m : objets) {
        sommets += m.sommets.size();
        faces += m.faces.size();
    }
    if (sommets > static_cast<std::size_t>(MAX_SOMMETS) ||
        faces > static_cast<std::size_t>(MAX_POLYGONES)) {
        std::fprintf(stderr,
                     "genmodeles: %s : %zu sommets, %zu faces, plus que le viewer n'en tient\n",
                     fichier, sommets, faces);
        std::exit(1);
    }
    std::string texte = "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\n\n";
    for (const Maillage& m : objets) {
        texte += "Named object: \"" + m.nom + "\"\n";
        texte += "Tri-mesh, Vertices: " + std::to_string(m.sommets.size()) +
                 "     Faces: " + std::to_string(m.faces.size()) + "\n";
        texte += "Vertex list:\n";
        for (std::size_t i = 0; i < m.sommets.size(); ++i) {
            const Point& p = m.sommets[i];
            texte += "Vertex " + std::to_string(i) + ":  X: " + nombre(p.x) +
                     "     Y: " + nombre(p.y) + "     Z: " + nombre(p.z) + "\n";
        }
        texte += "Face list:\n";
        for (std::size_t i = 0; i < m.faces.size(); ++i) {
            const Face& f = m.faces[i];
            texte += "Face " + std::to_string(i) + ":    A:" + std::to_string(f.a) +
                     " B:" + std::to_string(f.b) + " C:" + std::to_string(f.c) +
                     " AB:" + (f.ab ? "1" : "0") + " BC:" + (f.bc ? "1" : "0") +
                     " CA:" + (f.ca ? "1" : "0") + "\n";
            texte += "Smoothing:  1\n";
        }
        texte += "\n";
    }
    const std::string chemin = dossier + "/" + fichier;
    std::FILE* f = std::fopen(chemin.c_str(), "wb");
    if (f == nullptr) {
        std::perror(chemin.c_str());
        std::exit(1);
    }
    const bool ecrit = std::fwrite(texte.data(), 1, texte.size(), f) == texte.size();
    if (std::fclose(f) != 0 || !ecrit) {
        std::perror(chemin.c_str());
        std::exit(1);
    }
}

} // namespace

void genmodeles(const std::string& dossier) {
    ecrit(dossier, "cube.asc", {cube()});
    ecrit(dossier, "torus.asc", {tore()});
    ecrit(dossier, "cylindre.asc", {cylindre()});
    ecrit(dossier, "teapot.asc", theiere());
    ecrit(dossier, "sphere.asc", {sphere()});
    ecrit(dossier, "spindle.asc", {fuseau()});
}

} // namespace toupie

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: genmodeles DOSSIER\n");
        return 2;
    }
    toupie::genmodeles(argv[1]);
    return 0;
}
