// The .asc reader: line pieces, classification, marks and values, the
// refusals that protect unObjet, and loadASC's exits.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "model/asc.h"
#include "model/objet.h"
#include "tests/support/terminal.h"

namespace toupie {
namespace {

using Indices = std::array<std::int16_t, 3>;

// Reads `contenu` as the file "essai.asc" through a real stream.
Lecture lit(const std::string& contenu, std::string* message = nullptr) {
    // The temporary stream is binary on both ways, so carriage returns and Ctrl-Z reach the reader
    // byte for byte, and it is deleted when closed.
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite(contenu.data(), 1, contenu.size(), f), contenu.size());
    // A stream just written must be repositioned before it is read, and the reader has to start at
    // the first byte.
    std::rewind(f);
    char texte[512];
    const Lecture r = lireASC(f, "essai.asc", texte, sizeof texte);
    std::fclose(f);
    // The text is copied whatever the result, so callers that pass a string rely on lireASC
    // leaving a terminated text on success too.
    if (message != nullptr) {
        *message = texte;
    }
    return r;
}

// Vertex i sits at X = i, so a position read back tells which line it came from. The number before
// the colon is decoration for the reader, which looks for the X, Y and Z marks.
std::string sommets(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += "Vertex " + std::to_string(i) + ":  X: " + std::to_string(i) + "     Y: 0     Z: 0\n";
    }
    return s;
}

// These faces all name vertices 0, 1 and 2, so a file built with them is accepted only if it holds
// at least three vertices. The AB, BC and CA flags follow C as in exported files and must not
// disturb its value.
std::string faces(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += "Face " + std::to_string(i) + ":    A:0 B:1 C:2 AB:1 BC:1 CA:1\n";
    }
    return s;
}

// Each line is 19 bytes long, line feed included, so TROIS.substr(19) drops the first vertex and
// keeps the other two. The tables below build their strings from this one at start-up, so it must
// stay defined above them.
const std::string TROIS = "Vertex X:0 Y:0 Z:0\nVertex X:1 Y:0 Z:0\nVertex X:0 Y:1 Z:0\n";

// The reader fills the global unObjet and obeys the global longueur_max_fichier. The fixture
// resets the first before a test and the second after it, so that tests can run in any order.
class Lecteur : public ::testing::Test {
  protected:
    void SetUp() override { unObjet = _objet{}; }
    // LongueurBornee lowers the bound to 64 bytes. Left in place, it would make later tests in the
    // same process refuse files of ordinary size.
    void TearDown() override { longueur_max_fichier = LONGUEUR_MAX_FICHIER; }
};

// One accepted file with the exact model it must give. Refused files go in Refus instead, since
// verifie demands Lecture::ok.
struct Cas {
    const char* nom;
    std::string contenu;
    // A coordinate that is not a number shows here as the one from the vertex before: "X:- Y:.
    // Z:0x10" after {1, 2, 3} gives {1, 2, 0}, where Z reads the 0 and stops at the x.
    std::vector<_3D> sommets; // all of them, in order
    // Indices count through the whole file. After a "Named object" header the reader adds the
    // number of vertices that came before it: with three of them, "A:7x B:-1 C:+4" is stored as
    // 7+3, -1+3 and 4+3, that is {10, 2, 7}.
    std::vector<Indices> faces;
};

// The expected value for numbers too large for a float, such as 1e39, which are read as infinity
// and not refused.
const float INF = std::numeric_limits<float>::infinity();

// Several rows turn on the 99-character pieces that long lines are cut into. "Vertex X:1 Y:2 Z:3"
// is 18 characters, so 81 blanks fill a piece exactly and the next "Vertex" starts a new one,
// which counts as a second vertex. With 78 blanks only "Ver" fits in the first piece, and "tex X:4
// ..." is no longer a vertex line. The row on 16 bits works the same way by arithmetic: 65537 -
// 65536 = 1, -65535 + 65536 = 1, and 131072 is twice 65536, so 0 is left.
const std::vector<Cas> CAS = {
    {"fichier vide", "", {}, {}},
    {"une face en dernier ligne avec saut",
     TROIS + "Face A:0 B:1 C:2 \n",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{0, 1, 2}}},
    {"une face en dernier ligne sans saut, C en fin de fichier",
     TROIS + "Face A:0 B:1 C:2",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{0, 1, 2}}},
    {"C en fin de ligne",
     TROIS + "Face A:2 B:1 C:0\nFace A:1 B:2 C:0\r\n",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{2, 1, 0}, {1, 2, 0}}},
    {"objets: faces avant le premier en-tete telles quelles, puis decalees",
     TROIS + "Face A:2 B:0 C:1 \nNamed object: \"b\"\n" + TROIS + "Face A:0 B:1 C:2 \n",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{2, 0, 1}, {3, 4, 5}}},
    {"une face avant ses sommets",
     "Face A:0 B:1 C:2 \n" + TROIS,
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{0, 1, 2}}},
    {"classement par les premiers caracteres, casse comprise",
     "vertex X:9 Y:9 Z:9\n Vertex X:9 Y:9 Z:9\nVertex list X:9 Y:9 Z:9\nVERTEX X:9 Y:9 "
     "Z:9\nVertices\n"
     "Face list A:9 B:9 C:9\nface A:9 B:9 C:9\n Face A:9 B:9 C:9\nTri-mesh, Vertices: 3     Faces: "
     "1\n"
     "Named objec\nVertex X:1 Y:2 Z:3\nSmoothing:  1\nMaterial:\"A B C\"\n",
     {{1, 2, 3}},
     {}},
    {"le caractere apres la marque est saute quel qu'il soit",
     "Vertex X=1.5 Y:2 Z:3\nVertex X1.5 Y:2 Z:3\nVertex 0:  X: 1.5     Y: -2.0     Z: 0.25\n",
     {{1.5f, 2, 3}, {0.5f, 2, 3}, {1.5f, -2, 0.25f}},
     {}},
    {"un blanc apres les deux-points vide une valeur de face",
     TROIS + "Named object: \"b\"\n" + TROIS + "Face A: 3 B:1 C:2 \n",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{3, 4, 5}}},
    {"valeurs de face: chiffres jusqu'au premier autre caractere, signes",
     TROIS + "Named object\n" + sommets(8) + "Face A:7x B:-1 C:+4 \n",
     {{0, 0, 0},
      {1, 0, 0},
      {0, 1, 0},
      {0, 0, 0},
      {1, 0, 0},
      {2, 0, 0},
      {3, 0, 0},
      {4, 0, 0},
      {5, 0, 0},
      {6, 0, 0},
      {7, 0, 0}},
     {{10, 2, 7}}},
    {"valeur de face de 50 caracteres ou plus: les 49 premiers",
     TROIS + "Face A:" + std::string(48, '0') + "1234567890123 B:0 C:0\n",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{1, 0, 0}}},
    {"valeur de face: les 16 bits de poids faible",
     TROIS + "Face A:65537 B:-65535 C:131072\n",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{1, 1, 0}}},
    {"exposants",
     "Vertex X:1e2 Y:-2.5E-1 Z:.5\nVertex X:+3. Y:2e+1 Z:-0\n",
     {{100, -0.25f, 0.5f}, {3, 20, 0}},
     {}},
    {"hors du type float: infini ou zero",
     "Vertex X:1e39 Y:-1e39 Z:1e-50\nVertex X:1e400 Y:-1e-400 Z:0.0000000001e-400\n"
     "Vertex X:0.000000000000000000000000000000000000000000000001e400 Y:1 Z:1\n",
     {{INF, -INF, 0}, {INF, 0, 0}, {INF, 1, 1}},
     {}},
    {"ce qui n'est pas un nombre garde la coordonnee de la ligne d'avant, 0 au debut",
     "Vertex X:nan Y:inf Z:abc\nVertex X:1 Y:2 Z:3\nVertex X:- Y:. Z:0x10\nVertex X:1e Y:+ Z:e5\n"
     "Vertex X:0x1p3 Y:INFINITY Z:,5\nVertex X:1 Y:2 Z\n",
     {{0, 0, 0}, {1, 2, 3}, {1, 2, 0}, {1, 2, 0}, {0, 2, 0}, {1, 2, 0}},
     {}},
    {"ligne de plus de 99 caracteres: chaque morceau classe pour lui-meme",
     "Vertex X:1 Y:2 Z:3" + std::string(81, ' ') + "Vertex X:4 Y:5 Z:6\n",
     {{1, 2, 3}, {4, 5, 6}},
     {}},
    {"ligne de 99 caracteres tout juste: le second morceau n'a que le saut",
     "Vertex X:1 Y:2 Z:3" + std::string(81, ' ') + "\nVertex X:4 Y:5 Z:6\n",
     {{1, 2, 3}, {4, 5, 6}},
     {}},
    {"les retours chariot ne comptent pas dans les 99 caracteres",
     "Vertex X:1 Y:2 Z:3" + std::string(10, '\r') + std::string(71, ' ') + "Vertex\r\n",
     {{1, 2, 3}},
     {}},
    {"retour chariot ote ou qu'il soit",
     "Ver\rtex X:\r1.5 Y:2\r Z:3\r\r\n" + TROIS.substr(19) + "Fa\rce A:0\r B:1 C:2\r\n",
     {{1.5f, 2, 3}, {1, 0, 0}, {0, 1, 0}},
     {{0, 1, 2}}},
    {"Ctrl-Z termine le fichier",
     "Vertex X:1 Y:1 Z:1\nVer\x1atex X:2 Y:2 Z:2\nFace A:9 B:9 C:9\n",
     {{1, 1, 1}},
     {}},
    {"Ctrl-Z au milieu d'une valeur: la ligne compte, coupee",
     "Vertex X:1 Y:2 Z:3\x1a"
     "5\nVertex X:9 Y:9 Z:9\n",
     {{1, 2, 3}},
     {}},
    {"morceau coupant \"Vertex\": la suite n'est pas une ligne de sommet",
     "Vertex X:1 Y:2 Z:3" + std::string(78, ' ') + "Vertex X:4 Y:5 Z:6\n",
     {{1, 2, 3}},
     {}},
    {"morceau coupant une valeur: chaque moitie lue pour elle-meme",
     "Vertex X:1 Y:2" + std::string(80, ' ') + "Z:3.25\n" + TROIS.substr(19) + "Face A:0 B:1" +
         std::string(84, ' ') + "C:12 \n",
     {{1, 2, 3.2f}, {1, 0, 0}, {0, 1, 0}},
     {{0, 1, 1}}},
    {"Y cherche des le premier caractere de la valeur de X, Z de meme apres Y",
     "Vertex XY5 Y:2 Z:3\nVertex X:Y:7 Z:8\nVertex X:1 Y:Z:4 \nVertex X:1Y:2Z:3\n",
     {{5, 2, 3}, {5, 7, 8}, {1, 7, 4}, {1, 2, 3}},
     {}},
    {"B cherche des le premier caractere de la valeur de A, C de meme apres B",
     TROIS + "Face A:B:1 C:2 \nFace A:1 B:C:2 \nFace A:1B:2C:0\n",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}}},
    {"blancs de tete des six sortes, notation de %f",
     "Vertex X:\t+.5 Y:\v5. Z:\f -.25\nVertex X: \t\v\f7 Y:2 Z:\n",
     {{0.5f, 5, -0.25f}, {7, 2, -0.25f}},
     {}},
    {"valeur de face: blancs de tete sautes comme atoi",
     TROIS + "Face A:\t1 B:\v\f2 C:\t0\n",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{1, 2, 0}}},
};

// Runs a table row by row through lit and compares the global model with the row. The assertions
// that are fatal leave this function, so the first row with a wrong result or count also ends the
// table.
void verifie(const std::vector<Cas>& table) {
    for (const Cas& c : table) {
        SCOPED_TRACE(c.nom);
        // The fixture resets the model once per test, not once per row. Without this a row could
        // pass on vertices left by the row before.
        unObjet = _objet{};
        std::string message;
        ASSERT_EQ(lit(c.contenu, &message), Lecture::ok) << message;
        // Counts are checked before contents, so the loops below compare only entries that the
        // reader says it filled.
        ASSERT_EQ(unObjet.nbsommet, static_cast<std::int16_t>(c.sommets.size()));
        ASSERT_EQ(unObjet.nbpolygone, static_cast<std::int16_t>(c.faces.size()));
        for (std::size_t i = 0; i < c.sommets.size(); ++i) {
            const _3D& v = unObjet.sommet[i].local;
            // Floats are compared for exact equality, with no tolerance, so a value rounded
            // differently fails. Infinities compare equal to themselves, and -0 equals 0, so the
            // sign of a zero is not checked.
            EXPECT_EQ(v.x, c.sommets[i].x) << "sommet " << i;
            EXPECT_EQ(v.y, c.sommets[i].y) << "sommet " << i;
            EXPECT_EQ(v.z, c.sommets[i].z) << "sommet " << i;
        }
        for (std::size_t i = 0; i < c.faces.size(); ++i) {
            const _tri& t = unObjet.poly[i];
            // The extra parentheses keep the commas inside the braces from being taken as
            // separators of macro arguments.
            EXPECT_EQ((Indices{t.a, t.b, t.c}), c.faces[i]) << "face " << i;
        }
    }
}

TEST_F(Lecteur, Cas) {
    verifie(CAS);
}

// The shapes that exporters' files take, in short excerpts.
const std::string MAILLE = "Named object: \"Object01\"\r\n"
                           "Tri-mesh, Vertices: 3     Faces: 1\r\n"
                           "Vertex list:\r\n"
                           "Vertex 0:  X: -254.021744     Y: -16.752945     Z: 136.444794\r\n"
                           "Vertex 1:  X: -254.021698     Y: -119.600334     Z: -118.90049\r\n"
                           "Vertex 2:  X: -254.021744     Y: -287.912354     Z: 31.824129\r\n"
                           "Face list:\r\n"
                           "Face 0:    A:1 B:0 C:2 AB:1 BC:1 CA:1\r\n"
                           "Smoothing:  17\r\n";
// The positions of MAILLE in file order, shared by two rows. Alone, its face "A:1 B:0 C:2" stays
// {1, 0, 2}; behind an object of four vertices it becomes {5, 4, 6}.
const std::vector<_3D> SOMMETS_MAILLE = {{-254.021744f, -16.752945f, 136.444794f},
                                         {-254.021698f, -119.600334f, -118.90049f},
                                         {-254.021744f, -287.912354f, 31.824129f}};
// A page break as printed into a listing. It may fall between headers or in the middle of a list,
// and must add no vertex or face and leave the object's offset alone.
const std::string PAGE = "\r\n                                     Page 1\r\n\r\n\r\n\r\n";

// The rows check what must be passed over as much as what is read. A light and a camera have
// "Named object" headers and X, Y, Z marks on their "Position:" lines, yet add no vertex, so the
// mesh after them keeps an offset of 0. "Named Object" with a capital O is not a header: the face
// "A:2 B:1 C:0" below it stays {2, 1, 0} although three vertices came before.
const std::vector<Cas> EXPORTS = {
    {"plusieurs objets, CR LF, -0, coordonnees de +-290",
     "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n"
     "Named object: \"Object02\"\r\n"
     "Tri-mesh, Vertices: 4     Faces: 2\r\n"
     "Vertex list:\r\n"
     "Vertex 0:  X: -229.382202     Y: -272.040527     Z: -177.357361\r\n"
     "Vertex 1:  X: 198.640259     Y: -272.040527     Z: -177.357361\r\n"
     "Vertex 2:  X: 198.640259     Y: -0     Z: 196.275513\r\n"
     "Vertex 3:  X: -229.382202     Y: 0     Z: 196.275513\r\n"
     "Face list:\r\n"
     "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:0\r\n"
     "Face 1:    A:0 B:2 C:3 AB:0 BC:1 CA:1\r\n"
     "\r\n" +
         MAILLE,
     {{-229.382202f, -272.040527f, -177.357361f},
      {198.640259f, -272.040527f, -177.357361f},
      {198.640259f, -0.0f, 196.275513f},
      {-229.382202f, 0, 196.275513f},
      SOMMETS_MAILLE[0],
      SOMMETS_MAILLE[1],
      SOMMETS_MAILLE[2]},
     {{0, 1, 2}, {0, 2, 3}, {5, 4, 6}}},
    {"une lumiere et une camera avant les mailles",
     "Named object: \"Light01\"\r\n"
     "Direct light\r\n"
     "Position:  X:426.159027 Y:1339.46167 Z:-934.576965\r\n"
     "Light color: Red=1 Green=1 Blue=1\r\n\r\n"
     "Named object: \"Camera01\"\r\n"
     "Camera (50.000004mm)\r\n"
     "Position:  X:-22.035801 Y:681.26532 Z:-50.255699\r\n"
     "Target:  X:-22.03578 Y:-37.885574 Z:-51.699242\r\n"
     "Bank angle: 0 degrees\r\n"
     "Near 0 Far 1000\r\n\r\n" +
         MAILLE,
     SOMMETS_MAILLE,
     {{1, 0, 2}}},
    {"lignes Page N entre les lignes d'en-tete et dans les listes",
     "Named object: \"Building20\"\r\n"
     "Tri-mesh, Vertices: 3     Faces: 2\r\n" +
         PAGE + "Vertex list:\r\nVertex 0:  X: 1     Y: 2     Z: 3\r\n" + PAGE +
         "Vertex 1:  X: 4     Y: 5     Z: 6\r\nVertex 2:  X: 7     Y: 8     Z: 9\r\n" + PAGE +
         "Face list:\r\n" + PAGE + "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:0\r\n" +
         "Material:\"CYANMETAL\"\r\n" + PAGE + "Face 1:    A:0 B:2 C:1 AB:0 BC:1 CA:1\r\n" +
         "Material:\"CYANMETAL\"\r\nSmoothing:  1, 10\r\n",
     {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
     {{0, 1, 2}, {0, 2, 1}}},
    {"Named Object avec un O capital: une ligne ignoree, les indices ne sont pas decales",
     "Named object: \"a\"\nVertex 0:  X: 1 Y: 0 Z: 0\nVertex 1:  X: 2 Y: 0 Z: 0\n"
     "Vertex 2:  X: 3 Y: 0 Z: 0\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n"
     "Named Object: \"b\"\nVertex 0:  X: 4 Y: 0 Z: 0\nFace 0:    A:2 B:1 C:0 AB:1 BC:1 CA:1\n",
     {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
     {{0, 1, 2}, {2, 1, 0}}},
    {"X:-1.01 sans blanc apres les deux-points",
     "Vertex 0:  X:-1.01 Y:+290 Z:-0.5\nVertex 1:  X:-1.01     Y:2.5     Z:-290\n",
     {{-1.01f, 290, -0.5f}, {-1.01f, 2.5f, -290}},
     {}},
    {"valeur C finie par une tabulation avant AB:1",
     TROIS + "Face 0:    A:0 B:1 C:2\tAB:1 BC:1 CA:1\r\nFace 1:    A:2 B:1 C:0\tAB:1\tBC:1\tCA:1\n",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{0, 1, 2}, {2, 1, 0}}},
    {"Vertex list et Face list sans deux-points",
     "Named object: \"a\"\nTri-mesh, Vertices: 3     Faces: 1\nVertex list\n"
     "Vertex 0:  X: 1 Y: 0 Z: 0\nVertex 1:  X: 0 Y: 1 Z: 0\nVertex 2:  X: 0 Y: 0 Z: 1\n"
     "Face list\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n",
     {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
     {{0, 1, 2}}},
    {"U et V sur la ligne de sommet",
     "Vertex list:\nVertex 0:  X: 1.5     Y: -2     Z: 290     U: 0.25     V: 0.75\n"
     "Vertex 1:  X:-3 Y:4 Z:-5 U:1 V:0\n",
     {{1.5f, -2, 290}, {-3, 4, -5}},
     {}},
    {"CR LF et LF meles",
     "Named object: \"a\"\r\nTri-mesh, Vertices: 3     Faces: 1\nVertex list:\r\n"
     "Vertex 0:  X: 1 Y: 2 Z: 3\nVertex 1:  X: 4 Y: 5 Z: 6\r\nVertex 2:  X: 7 Y: 8 Z: 9\n"
     "Face list:\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n\nFace 1:    A:2 B:1 C:0\n",
     {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
     {{0, 1, 2}, {2, 1, 0}}},
};

TEST_F(Lecteur, FormesDesExports) {
    verifie(EXPORTS);
}

// The exact limits must be accepted; the rows "76 sommets" and "151 faces" in REFUS test one step
// beyond them.
TEST_F(Lecteur, PleineCapacite) {
    ASSERT_EQ(lit(sommets(MAX_SOMMETS) + faces(MAX_POLYGONES)), Lecture::ok);
    EXPECT_EQ(unObjet.nbsommet, MAX_SOMMETS);
    EXPECT_EQ(unObjet.nbpolygone, MAX_POLYGONES);
    // The last slot, 75 - 1, holds the last vertex, whose X equals its number.
    EXPECT_EQ(unObjet.sommet[74].local.x, 74);
}

// The reader writes local, a, b, c and the counts, nothing else: the other
// fields belong to the frame and keep what they held.
TEST_F(Lecteur, SeulsLesChampsDuFichierSontEcrits) {
    // Recognisable values go into the slots first: -3 and 4 in ecran, 9 in local, 5, 6 and 7 in
    // monde. The checks below then show which fields the reader touched.
    for (_sommet& s : unObjet.sommet) {
        s = {{-3, 4}, {9, 9, 9}, {5, 6, 7}};
    }
    for (_tri& t : unObjet.poly) {
        t = {7, 7, 7, 42, 1.5f, {0, 0, 1}};
    }
    ASSERT_EQ(lit(TROIS + "Face A:2 B:1 C:0 \n"), Lecture::ok);
    for (int i = 0; i < MAX_SOMMETS; ++i) {
        const _sommet& s = unObjet.sommet[i];
        EXPECT_EQ(s.ecran.x, -3);
        EXPECT_EQ(s.ecran.y, 4);
        EXPECT_EQ(s.monde.x, 5);
        EXPECT_EQ(s.monde.y, 6);
        EXPECT_EQ(s.monde.z, 7);
        // The three vertices read have Z = 0. The slots after them still hold 9, so the reader
        // does not clear what lies beyond its count.
        EXPECT_EQ(s.local.z, i < 3 ? 0 : 9) << "sommet " << i;
    }
    for (int f = 0; f < MAX_POLYGONES; ++f) {
        const _tri& t = unObjet.poly[f];
        EXPECT_EQ(t.col, 42);
        EXPECT_EQ(t.z, 1.5f);
        EXPECT_EQ(t.normale.z, 1);
        // Only face 0 is in the file, with A = 2. The other faces keep the 7 set above.
        EXPECT_EQ(t.a, f == 0 ? 2 : 7) << "face " << f;
    }
}

// A file that must be refused, with the whole message expected, file name and line number
// included.
struct Refus {
    const char* nom;
    std::string contenu;
    const char* message;
};

const std::vector<Refus> REFUS = {
    {"76 sommets", sommets(76), "essai.asc : 76 sommets, 75 au plus"},
    {"151 faces", TROIS + faces(151), "essai.asc : 151 faces, 150 au plus"},
    {"les deux, comptes jusqu'au bout", sommets(561) + faces(1118) + "Vertex X:1\n",
     "essai.asc : 562 sommets, 75 au plus ; 1118 faces, 150 au plus"},
    {"une marque absente avant la capacite est dite", "Vertex X:1\n" + sommets(100),
     "essai.asc ligne 1 : marque Y absente"},
    {"indice au-dela des sommets", TROIS + "Face A:0 B:1 C:3 \n",
     "essai.asc ligne 4 : indice de sommet 3 hors des 3 sommets du fichier"},
    {"indice negatif", TROIS + "Face A:0 B:-1 C:2 \n",
     "essai.asc ligne 4 : indice de sommet -1 hors des 3 sommets du fichier"},
    {"indice decale au-dela",
     TROIS + "Named object\nVertex X:0 Y:0 Z:0\nVertex X:0 Y:0 Z:0\nFace A:0 B:1 C:2 \n",
     "essai.asc ligne 7 : indice de sommet 2 de son objet (5 dans le fichier) hors des 5 sommets "
     "du fichier"},
    {"faces sans sommets", "Face A:0 B:0 C:0\n",
     "essai.asc ligne 1 : indice de sommet 0 hors des 0 sommets du fichier"},
    {"marque Z absente", "Vertex X:1 Y:2\n", "essai.asc ligne 1 : marque Z absente"},
    {"marques dans le desordre", "Vertex Z:1 Y:2 X:3\n", "essai.asc ligne 1 : marque Y absente"},
    {"marque cherchee dans la ligne seulement, pas dans le texte d'avant",
     "Vertex X:1 Y:2 Z:3" + std::string(60, ' ') + "\nVertex X:1\n",
     "essai.asc ligne 2 : marque Y absente"},
    {"marque X en fin de fichier", "Vertex X", "essai.asc ligne 1 : marque Y absente"},
    {"ligne Vertex nue", "Vertex\n", "essai.asc ligne 1 : marque X absente"},
    {"face sans C", TROIS + "Face A:0 B:1 C\n" + "Face A:0 B:1\n",
     "essai.asc ligne 5 : marque C absente"},
    {"face sans marques", "Faces: 3\n", "essai.asc ligne 1 : marque A absente"},
    {"numero de ligne: les morceaux d'une longue ligne partagent le sien",
     "\r\n\n" + std::string(250, 'm') + "\nVertex X:1 Y:2 Z:3" + std::string(81, ' ') +
         "Vertex X:1\n",
     "essai.asc ligne 4 : marque Y absente"},
};

TEST_F(Lecteur, Refus) {
    for (const Refus& c : REFUS) {
        SCOPED_TRACE(c.nom);
        // A good model is loaded before each bad file. The zero counts checked at the end
        // therefore come from the refusal itself and not from a model that was already empty.
        ASSERT_EQ(lit(TROIS + faces(1)), Lecture::ok);
        ASSERT_EQ(unObjet.nbsommet, 3);
        std::string message;
        EXPECT_EQ(lit(c.contenu, &message), Lecture::refus);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(unObjet.nbsommet, 0);
        EXPECT_EQ(unObjet.nbpolygone, 0);
    }
}

// A face value that 16 bits do not hold is named in the message as the file
// writes it, not by the low 16 bits that the reader keeps (those low bits, in
// range, would be accepted).
TEST_F(Lecteur, GrandIndiceNommeTelQuEcrit) {
    const std::string objet2 = TROIS + "Named object: \"b\"\n" + TROIS;
    // The number is quoted as text: blanks before it and the letter after it are dropped, while a
    // plus sign and leading zeros stay, so "\t000070000x" gives "000070000". In 16 bits 65535
    // would be -1 and 32768 would be -32768, neither of which the user wrote. For the second
    // object, 32767 fits in 16 bits and the message adds the sum 32767 + 3 = 32770; 65532 does not
    // fit, so no sum is given.
    struct Cas {
        std::string contenu;
        std::string message; // after "essai.asc ligne "
    } const cas[] = {
        {TROIS + "Face A:0 B:1 C:4294967296\n", "4 : indice de sommet 4294967296 hors des 3"},
        {TROIS + "Face A:0 B:1 C:99999999999\n", "4 : indice de sommet 99999999999 hors des 3"},
        {TROIS + "Face A:2147483648 B:1 C:0\n", "4 : indice de sommet 2147483648 hors des 3"},
        {TROIS + "Face A:0 B:65535 C:0\n", "4 : indice de sommet 65535 hors des 3"},
        {TROIS + "Face A:0 B:32768 C:0\n", "4 : indice de sommet 32768 hors des 3"},
        {TROIS + "Face A:0 B:-32769 C:0\n", "4 : indice de sommet -32769 hors des 3"},
        {TROIS + "Face A:+70000 B:1 C:0\n", "4 : indice de sommet +70000 hors des 3"},
        {TROIS + "Face A:\t000070000x B:1 C:0\n", "4 : indice de sommet 000070000 hors des 3"},
        {TROIS + "Face A:0 B:1 C:" + std::string(60, '9') + "\n",
         "4 : indice de sommet " + std::string(49, '9') + " hors des 3"}, // the 49 read
        {objet2 + "Face A:0 B:1 C:65532\n", "8 : indice de sommet 65532 de son objet hors des 6"},
        {objet2 + "Face A:0 B:1 C:32767\n",
         "8 : indice de sommet 32767 de son objet (32770 dans le fichier) hors des 6"},
        {objet2 + "Face A:0 B:1 C:32765\n",
         "8 : indice de sommet 32765 de son objet (32768 dans le fichier) hors des 6"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.contenu);
        std::string message;
        EXPECT_EQ(lit(c.contenu, &message), Lecture::refus);
        // The start and end common to these messages are added here, so the rows hold only the
        // part that varies.
        EXPECT_EQ(message, "essai.asc ligne " + c.message + " sommets du fichier");
    }
}

// The 76th vertex would land on the first faces; the 151st face past unObjet
// (the sanitizer build sees that one).
TEST_F(Lecteur, RienEcritAuDelaDeLaCapacite) {
    // A known byte pattern in the faces makes a stray vertex visible. The result alone would not
    // do, since a reader could write too far and still refuse the file.
    std::memset(unObjet.poly, 0xAB, sizeof unObjet.poly);
    _tri avant[MAX_POLYGONES];
    std::memcpy(avant, unObjet.poly, sizeof avant);
    // This file has no face line, so any changed byte in poly could come only from the vertices.
    EXPECT_EQ(lit(sommets(200)), Lecture::refus);
    EXPECT_EQ(std::memcmp(avant, unObjet.poly, sizeof avant), 0);
    EXPECT_EQ(lit(TROIS + faces(300)), Lecture::refus);
}

// Opens its own stream because lit fixes both the file name and the buffer size. The message needs
// far more than the 8 bytes allowed, so it must be cut.
TEST_F(Lecteur, MessageBorne) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("Vertex\n", f);
    std::rewind(f);
    char texte[12];
    std::memset(texte, 'z', sizeof texte);
    // The buffer has 12 bytes but the reader is told 8. It may write seven characters and the
    // terminator, in texte[0] to texte[7].
    EXPECT_EQ(lireASC(f, "un-nom-de-fichier-bien-long.asc", texte, 8), Lecture::refus);
    std::fclose(f);
    EXPECT_STREQ(texte, "un-nom-");
    // The first byte past the stated size still holds the filler.
    EXPECT_EQ(texte[8], 'z');
}

TEST_F(Lecteur, ParNomDeFichier) {
    test::Dossier d;
    const std::string chemin =
        d.ecrit("m.asc", "Named object: \"a\"\r\n" + TROIS + "Face A:0 B:1 C:2 AB:1\r\n");
    char message[256];
    ASSERT_EQ(lireASC(chemin.c_str(), message, sizeof message), Lecture::ok) << message;
    EXPECT_EQ(unObjet.nbsommet, 3);
    EXPECT_EQ(unObjet.nbpolygone, 1);

    errno = 0;
    EXPECT_EQ(lireASC((d.chemin() + "/absent.asc").c_str(), message, sizeof message),
              Lecture::ouverture);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(unObjet.nbsommet, 0);

    // A folder opens for reading on Linux but cannot be read: not an empty model.
    EXPECT_EQ(lireASC(d.chemin().c_str(), message, sizeof message), Lecture::refus);
    EXPECT_EQ(std::string(message), d.chemin() + " : c'est un dossier, et non un fichier "
                                                 "ordinaire : un modèle se lit d'un fichier");
}

// Lengths are counted in bytes read, carriage returns included: up to the
// bound a file is read to its last line, a byte more and it is refused; what
// follows a Ctrl-Z is never read, so never counted.
TEST_F(Lecteur, LongueurBornee) {
    // With the bound at 64, 45 + 19 bytes fit exactly and 46 + 19 are one too many. Without its
    // line feed the vertex takes 18 bytes, so 46 + 18 fits again. The Ctrl-Z row is 257 bytes
    // long, but its Ctrl-Z is byte 38, within the bound.
    const std::string sommet = "Vertex X:1 Y:2 Z:3\n";                        // 19 bytes
    const auto lignes = [](int n) { return std::string(n - 1, ' ') + "\n"; }; // n bytes
    struct Cas {
        const char* nom;
        std::string contenu;
        // Zero doubles as the mark of a refusal, so the last vertex of an accepted row must have
        // an X other than 0.
        float x; // of the last vertex read; 0 when the file is refused
    } const cas[] = {
        {"64 octets tout juste", lignes(45) + sommet, 1},
        {"64 octets sans saut final", lignes(46) + "Vertex X:7 Y:2 Z:3", 7},
        {"un octet de plus", lignes(46) + sommet, 0},
        {"un octet de plus, un retour chariot", lignes(45) + "Vertex X:1 Y:2 Z:3\r\n", 0},
        {"les retours chariot comptent", std::string(45, '\r') + sommet + "\r", 0},
        {"au-dela, mais apres un Ctrl-Z", sommet + "Vertex X:5 Y:5 Z:5\x1a" + lignes(200) + sommet,
         5},
    };
    longueur_max_fichier = 64;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        unObjet = _objet{};
        std::string message;
        const Lecture r = lit(c.contenu, &message);
        if (c.x == 0) {
            EXPECT_EQ(r, Lecture::refus);
            EXPECT_EQ(message, "essai.asc : fichier trop long (plus de 64 octets)");
            // In the row of 45 carriage returns the vertex line is complete at byte 64 and only
            // the next byte breaks the bound. The count must still go back to zero.
            EXPECT_EQ(unObjet.nbsommet, 0);
        } else {
            EXPECT_EQ(r, Lecture::ok) << message;
            // Fatal, because the next line would otherwise index the array with -1.
            ASSERT_GE(unObjet.nbsommet, 1);
            EXPECT_EQ(unObjet.sommet[unObjet.nbsommet - 1].local.x, c.x);
        }
    }
}

// loadASC ends the process when it fails, so its failures are run as death tests, in a child whose
// exit code and error output are compared.
class LoadASC : public ::testing::Test {
  protected:
    void SetUp() override {
        // In this style the child runs the test binary again from the start instead of going on
        // from a fork, so the body of the test before EXPECT_EXIT is executed in the child as
        // well.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The expected patterns contain the system's messages in English, so the language is set
        // before a child inherits the environment.
        setenv("LANG", "C", 1);
        unObjet = _objet{};
    }
};

TEST_F(LoadASC, FichierAbsent) {
    test::Dossier d;
    const std::string chemin = d.chemin() + "/cube.asc";
    // A missing file and a refused one share exit code 254; only the text tells them apart.
    EXPECT_EXIT(loadASC(chemin.c_str()), ::testing::ExitedWithCode(254),
                "^Impossible d'ouvrir le fichier en lecture: No such file or directory\n$");
}

TEST_F(LoadASC, FichierRefuse) {
    test::Dossier d; // the death test's child makes its own
    const std::string chemin = d.ecrit("cube.asc", sommets(80));
    EXPECT_EXIT(loadASC(chemin.c_str()), ::testing::ExitedWithCode(254),
                "^/.*/cube\\.asc : 80 sommets, 75 au plus\n$");
}

// ln -s /dev/zero cube.asc: refused for what it is, where it once spun for ever.
TEST_F(LoadASC, FichierSansFin) {
    test::Dossier d;
    const std::string chemin = d.chemin() + "/cube.asc";
    ASSERT_EQ(symlink("/dev/zero", chemin.c_str()), 0);
    EXPECT_EXIT(loadASC(chemin.c_str()), ::testing::ExitedWithCode(254),
                "^/.*/cube\\.asc : c'est un périphérique caractère, et non un fichier ordinaire : "
                "un modèle se lit d'un fichier\n$");
}

TEST_F(LoadASC, FichierLu) {
    test::Dossier d;
    const std::string chemin = d.ecrit("cube.asc", TROIS + faces(2));
    // Called directly in the test process, since success must return to the caller. An exit here
    // would end the whole test program.
    loadASC(chemin.c_str());
    EXPECT_EQ(unObjet.nbsommet, 3);
    EXPECT_EQ(unObjet.nbpolygone, 2);
}

} // namespace
} // namespace toupie
