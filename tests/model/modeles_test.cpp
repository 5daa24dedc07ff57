// The six model files: what the generator writes today is what is committed,
// and every mesh is a solid the viewer can show: closed, wound outward, and
// inside the picture at any angle.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/asc.h"
#include "model/objet.h"
#include "tests/support/terminal.h"

namespace toupie {
namespace {

// Checks the committed models first as text, then as geometry. The text tests compare each file
// with fresh generator output and hold its numbered lines against the counts in its headers. The
// geometry test loads one model at a time into the global unObjet, which sommet then reads, so lit
// has to run before any vertex is asked for. From the faces it builds an edge count and a grouping
// of vertices into connected parts, on which the closure and volume checks rest.
const char* const MODELES[] = {"cube.asc",   "torus.asc",  "cylindre.asc",
                               "teapot.asc", "sphere.asc", "spindle.asc"};

struct V {
    double x, y, z;
};
V operator-(V a, V b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(V a, V b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Right-handed: for edges B - A and C - A it points towards the side from which A, B, C run
// counter-clockwise, which the outward tests rely on.
V cross(V a, V b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V sommet(int i) {
    const _3D& p = unObjet.sommet[i].local;
    return {p.x, p.y, p.z};
}

std::string modele(const char* nom) {
    return std::string(TOUPIE_MODELS_DIR) + "/" + nom;
}

// The reset keeps anything of the previous model out of this one. A failed ASSERT leaves only this
// function, so the calling test goes on to its own checks of the counts.
void lit(const char* nom) {
    unObjet = _objet{};
    char message[512];
    ASSERT_EQ(lireASC(modele(nom).c_str(), message, sizeof message), Lecture::ok) << message;
}

TEST(Modeles, LeGenerateurEcritLesFichiersDuDepot) {
    test::Dossier d;
    const std::string commande = std::string(TOUPIE_GENMODELES_BIN) + " '" + d.chemin() + "'";
    // system returns a wait status, not the exit code, hence the macros below.
    const int statut = std::system(commande.c_str());
    ASSERT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << commande;
    for (const char* nom : MODELES) {
        SCOPED_TRACE(nom);
        EXPECT_EQ(test::lit_fichier(d.chemin() + "/" + nom), test::lit_fichier(modele(nom)))
            << "models/ is stale: run genmodeles models";
    }
}

// Each "Tri-mesh" header announces the vertex and face lines of its object.
TEST(Modeles, EnTetesExacts) {
    for (const char* nom : MODELES) {
        SCOPED_TRACE(nom);
        std::istringstream lignes(test::lit_fichier(modele(nom)));
        std::string l;
        int objets = 0, annonces_s = 0, annonces_f = 0, sommets = 0, faces = 0;
        // Runs when a new object begins and once after the loop, since no later header closes the
        // last object.
        auto verifie = [&] {
            EXPECT_EQ(sommets, annonces_s) << "objet " << objets;
            EXPECT_EQ(faces, annonces_f) << "objet " << objets;
        };
        while (std::getline(lignes, l)) {
            EXPECT_LT(l.size(), 99u);
            if (l.rfind("Named object: \"", 0) == 0) {
                if (objets++ > 0) {
                    verifie();
                }
                // Until the Tri-mesh line sets the counts to 0 they stay at -1, so a vertex line
                // ahead of it is compared with "Vertex -1:" and fails.
                sommets = faces = annonces_s = annonces_f = -1;
            } else if (std::sscanf(l.c_str(), "Tri-mesh, Vertices: %d     Faces: %d", &annonces_s,
                                   &annonces_f) == 2) {
                sommets = faces = 0;
            } else if (l.rfind("Vertex ", 0) == 0 && l.rfind("Vertex list:", 0) != 0) {
                // The running count is also the expected number: the third vertex of an object
                // must read "Vertex 2:", so numbering restarts at 0 and has no gaps.
                EXPECT_EQ(l.rfind("Vertex " + std::to_string(sommets) + ":  X: ", 0), 0u) << l;
                ++sommets;
            } else if (l.rfind("Face ", 0) == 0 && l.rfind("Face list:", 0) != 0) {
                EXPECT_EQ(l.rfind("Face " + std::to_string(faces) + ":    A:", 0), 0u) << l;
                ++faces;
            }
        }
        verifie();
        EXPECT_GE(objets, 1);
        if (std::string(nom) == "teapot.asc") {
            EXPECT_EQ(objets, 4); // body, lid, spout, handle
        }
    }
}

// Finds the representative of i's part, pointing each visited vertex at its grandparent to shorten
// later walks: with 3->2->1->0, a call for 3 links 3 to 1 and returns 0.
int racine(std::vector<int>& parent, int i) {
    while (parent[i] != i) {
        i = parent[i] = parent[parent[i]];
    }
    return i;
}

TEST(Modeles, SolidesFermesTournesVersLExterieur) {
    for (const char* nom : MODELES) {
        SCOPED_TRACE(nom);
        lit(nom);
        const int ns = unObjet.nbsommet, nf = unObjet.nbpolygone;
        ASSERT_GT(ns, 0);
        ASSERT_GT(nf, 0);

        // Within 27 units of the origin, and not much smaller: about half the picture.
        double rayon = 0;
        for (int i = 0; i < ns; ++i) {
            rayon = std::max(rayon, std::sqrt(dot(sommet(i), sommet(i))));
        }
        EXPECT_LE(rayon, 27.0);
        EXPECT_GE(rayon, 20.0);

        // Closed: every directed edge once, and its reverse once.
        std::map<std::pair<int, int>, int> aretes;
        std::vector<int> parent(static_cast<std::size_t>(ns));
        std::iota(parent.begin(), parent.end(), 0);
        for (int f = 0; f < nf; ++f) {
            const _tri& t = unObjet.poly[f];
            const int c[3] = {t.a, t.b, t.c};
            for (int k = 0; k < 3; ++k) {
                // Neighbours wound alike cross their shared edge in opposite directions: faces
                // (0,1,2) and (2,1,3) give 1->2 and 2->1. A flipped neighbour would repeat a
                // direction and count 2.
                ++aretes[{c[k], c[(k + 1) % 3]}];
                // Joins the two ends of the edge, so parts are connected by shared vertex indices,
                // not by touching positions.
                parent[static_cast<std::size_t>(racine(parent, c[k]))] =
                    racine(parent, c[(k + 1) % 3]);
            }
            // The length of the cross product is twice the triangle's area, so the limit below
            // asks for an area above 0.0005.
            const double aire =
                std::sqrt(dot(cross(sommet(t.b) - sommet(t.a), sommet(t.c) - sommet(t.a)),
                              cross(sommet(t.b) - sommet(t.a), sommet(t.c) - sommet(t.a))));
            EXPECT_GT(aire, 1e-3) << "face " << f << " is degenerate";
        }
        for (const auto& [arete, n] : aretes) {
            EXPECT_EQ(n, 1) << arete.first << "->" << arete.second;
            EXPECT_EQ(aretes.count({arete.second, arete.first}), 1u)
                << arete.first << "->" << arete.second;
        }

        // Outward: each closed part encloses a positive volume.
        std::map<int, double> volumes;
        std::map<int, std::vector<int>> parties;
        for (int i = 0; i < ns; ++i) {
            // A vertex no face uses remains its own root and gets an entry here but none in
            // volumes, which the size comparison detects.
            parties[racine(parent, i)].push_back(i);
        }
        for (int f = 0; f < nf; ++f) {
            const _tri& t = unObjet.poly[f];
            // Signed volume of the tetrahedron from the origin to the face: (1,0,0), (0,1,0),
            // (0,0,1) gives 1/6. Over a closed part the sum is the enclosed volume wherever the
            // origin lies, negative if the part is wound inward.
            volumes[racine(parent, t.a)] += dot(sommet(t.a), cross(sommet(t.b), sommet(t.c))) / 6;
        }
        EXPECT_EQ(volumes.size(), parties.size()) << "a vertex belongs to no face";
        for (const auto& [partie, volume] : volumes) {
            EXPECT_GT(volume, 1.0) << "part of vertex " << partie;
        }
        if (std::string(nom) == "teapot.asc") {
            EXPECT_EQ(parties.size(), 4u);
        } else {
            EXPECT_EQ(parties.size(), 1u);
        }

        // The convex shapes: every face turned away from the centre.
        const bool convexe = std::string(nom) != "torus.asc" && std::string(nom) != "teapot.asc";
        if (convexe) {
            V centre{0, 0, 0};
            for (int i = 0; i < ns; ++i) {
                centre = {centre.x + sommet(i).x / ns, centre.y + sommet(i).y / ns,
                          centre.z + sommet(i).z / ns};
            }
            for (int f = 0; f < nf; ++f) {
                const _tri& t = unObjet.poly[f];
                const V A = sommet(t.a), B = sommet(t.b), C = sommet(t.c);
                // The mean of the vertices lies inside a convex solid, hence behind each face's
                // plane. Any corner would serve as well as A, the normal being perpendicular to
                // the whole face.
                EXPECT_GT(dot(cross(B - A, C - A), A - centre), 0) << "face " << f;
            }
        }
        // The ring about z: every face turned away from the circle at the middle of its tube.
        if (std::string(nom) == "torus.asc") {
            double dedans = 1e9, dehors = 0;
            for (int i = 0; i < ns; ++i) {
                const double rho = std::hypot(sommet(i).x, sommet(i).y);
                dedans = std::min(dedans, rho);
                dehors = std::max(dehors, rho);
            }
            const double milieu = (dedans + dehors) / 2;
            for (int f = 0; f < nf; ++f) {
                const _tri& t = unObjet.poly[f];
                const V A = sommet(t.a), B = sommet(t.b), C = sommet(t.c);
                const V G{(A.x + B.x + C.x) / 3, (A.y + B.y + C.y) / 3, (A.z + B.z + C.z) / 3};
                const double rho = std::hypot(G.x, G.y);
                // The circle's point nearest to G: its x and y scaled to length milieu, at z = 0.
                // With G = (3,4,2) and milieu 10, rho is 5 and the point is (6,8,0). The solid's
                // centre would not do, as faces around the hole look towards it.
                const V coeur{G.x * milieu / rho, G.y * milieu / rho, 0};
                EXPECT_GT(dot(cross(B - A, C - A), G - coeur), 0) << "face " << f;
            }
        }
    }
}

} // namespace
} // namespace toupie
