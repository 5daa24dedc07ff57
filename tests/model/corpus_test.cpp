// Files written by real exporters: read where they fit, refused clearly
// where they do not.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/asc.h"
#include "model/objet.h"
#include "tests/support/terminal.h"

namespace toupie {
namespace {

namespace fs = std::filesystem;

// What a file should give, worked out from its lines independently of the
// reader: its counts, and what the refusal says when they exceed the capacity.
struct Attendu {
    int sommets = 0, faces = 0;
    std::string motif; // empty when it fits
};

Attendu attendu(const std::string& brut) {
    std::string texte;
    std::remove_copy(brut.begin(), brut.end(), std::back_inserter(texte), '\r');
    Attendu a;
    std::istringstream lignes(texte);
    std::string l;
    for (int numero = 1; std::getline(lignes, l); ++numero) {
        EXPECT_LT(l.size(), 99u) << "ligne " << numero << ": the oracle assumes short lines";
        if (l.rfind("Vertex", 0) == 0 && l.rfind("Vertex list", 0) != 0) ++a.sommets;
        if (l.rfind("Face", 0) == 0 && l.rfind("Face list", 0) != 0) ++a.faces;
    }
    const std::string s = std::to_string(a.sommets) + " sommets, 75 au plus";
    const std::string f = std::to_string(a.faces) + " faces, 150 au plus";
    if (a.sommets > MAX_SOMMETS && a.faces > MAX_POLYGONES) {
        a.motif = s + " ; " + f;
    } else if (a.sommets > MAX_SOMMETS) {
        a.motif = s;
    } else if (a.faces > MAX_POLYGONES) {
        a.motif = f;
    }
    return a;
}

TEST(Corpus, ChaqueFichier) {
    std::vector<fs::path> fichiers;
    for (const auto& e : fs::directory_iterator(TOUPIE_CORPUS_DIR)) {
        if (e.path().extension() == ".asc") {
            fichiers.push_back(e.path());
        }
    }
    std::sort(fichiers.begin(), fichiers.end());
    ASSERT_GE(fichiers.size(), 4u);
    for (const fs::path& p : fichiers) {
        SCOPED_TRACE(p.filename().string());
        const Attendu a = attendu(test::lit_fichier(p.string()));
        unObjet = _objet{};
        char message[512];
        const Lecture r = lireASC(p.c_str(), message, sizeof message);
        if (a.motif.empty()) {
            ASSERT_EQ(r, Lecture::ok) << message;
            EXPECT_EQ(unObjet.nbsommet, a.sommets);
            EXPECT_EQ(unObjet.nbpolygone, a.faces);
        } else {
            ASSERT_EQ(r, Lecture::refus);
            EXPECT_EQ(std::string(message), p.string() + " : " + a.motif);
            EXPECT_EQ(unObjet.nbsommet, 0);
        }
    }
}

// Three objects whose face values restart at 0, CR LF line ends, "-0".
TEST(Corpus, Testi) {
    unObjet = _objet{};
    char message[512];
    ASSERT_EQ(lireASC(TOUPIE_CORPUS_DIR "/testi.asc", message, sizeof message), Lecture::ok)
        << message;
    ASSERT_EQ(unObjet.nbsommet, 13);
    ASSERT_EQ(unObjet.nbpolygone, 9);
    EXPECT_EQ(unObjet.sommet[0].local.x, -229.382202f);
    EXPECT_EQ(unObjet.sommet[0].local.y, -272.040527f);
    EXPECT_EQ(unObjet.sommet[0].local.z, -177.357361f);
    EXPECT_EQ(unObjet.sommet[4].local.y, 0.0f);
    EXPECT_EQ(unObjet.sommet[12].local.z, -139.84758f);
    const _tri& f4 = unObjet.poly[4]; // "A:2 B:6 C:3" of the first object
    EXPECT_EQ(f4.a, 2);
    EXPECT_EQ(f4.b, 6);
    EXPECT_EQ(f4.c, 3);
    const _tri& f7 = unObjet.poly[7]; // "A:1 B:0 C:2" of the second, after 7 vertices
    EXPECT_EQ(f7.a, 8);
    EXPECT_EQ(f7.b, 7);
    EXPECT_EQ(f7.c, 9);
    const _tri& f8 = unObjet.poly[8]; // the same values in the third, after 10
    EXPECT_EQ(f8.a, 11);
    EXPECT_EQ(f8.b, 10);
    EXPECT_EQ(f8.c, 12);
}

} // namespace
} // namespace toupie
