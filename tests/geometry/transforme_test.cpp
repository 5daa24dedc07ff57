/*
 * Tests the path a vertex takes through a frame: cadre builds matrice, transformation turns each
 * local position into monde and a screen point ecran, projection does that last step for a single
 * vertex, and calcnormal derives face normals from monde. The model lives in the global unObjet,
 * so the fixtures clear it before each test and the tests fill counts, vertices and faces by hand
 * or through lireASC. Normals are read from monde, so they follow a matrix only if transformation
 * runs before calcnormal. Most expected values are compared exactly, which pins down evaluation
 * order and float or double precision.
 */
#include "geometry/transforme.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "model/asc.h"
#include "outils.h"

namespace toupie {
namespace {

using test::cadre;
using test::Geometrie;

constexpr float inf = std::numeric_limits<float>::infinity();
// Serves both as an input and as a poison value: an entry set to it would spoil the result of any
// sum that used it.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Adds nothing to Geometrie; the tests rely on its SetUp for filled angle tables and a zeroed
// unObjet.
class Transformation : public Geometrie {};

TEST_F(Transformation, FrameAngle0MovesTheModelInFrontOfTheViewer) {
    cadre(0);
    unObjet.nbsommet = 2;
    unObjet.sommet[0].local = {10, 20, 0};
    unObjet.sommet[1].local = {0, 0, 0};
    transformation(matrice);
    EXPECT_3D(unObjet.sommet[0].monde, 10.0f, 20.0f, -100.0f);
    // The screen centre is (160, 100) and the scale 250: 160 + 10 * 250 / -100 = 135 and 100 + 20
    // * 250 / -100 = 50. With z negative, positive x lands left of the centre.
    EXPECT_EQ(unObjet.sommet[0].ecran.x, 135);
    EXPECT_EQ(unObjet.sommet[0].ecran.y, 50);
    EXPECT_EQ(unObjet.sommet[1].ecran.x, 160);
    EXPECT_EQ(unObjet.sommet[1].ecran.y, 100);
    EXPECT_3D(unObjet.sommet[0].local, 10.0f, 20.0f, 0.0f); // never changed
}

TEST_F(Transformation, FrameAngle30) {
    cadre(30);
    unObjet.nbsommet = 1;
    unObjet.sommet[0].local = {10, 0, 0};
    transformation(matrice);
    // Ten times row 0 of the 30 degree matrix, plus the translation: z is -4.33 - 100. On screen,
    // 160 + 6.25 * 250 / -104.33 is about 145.02 and y about 84.4, both truncated.
    EXPECT_3D(unObjet.sommet[0].monde, 6.25f, 6.4951901f, -0x1.a1520cp+6f); // z: -104.33012
    EXPECT_EQ(unObjet.sommet[0].ecran.x, 145);
    EXPECT_EQ(unObjet.sommet[0].ecran.y, 84);
}

TEST_F(Transformation, SumsInDoubleInTheGivenOrderWithoutColumn3) {
    _mat4x4 m;
    for (auto& ligne : m) {
        for (float& e : ligne) {
            e = 1;
        }
    }
    // With ones in the three upper rows and no translation, each output coordinate is just x + y +
    // z, so the order and precision of the sum show directly in the result.
    m[3][0] = m[3][1] = m[3][2] = 0;
    m[0][3] = m[1][3] = m[2][3] = m[3][3] = nan; // never read
    unObjet.nbsommet = 2;
    // In float, 1 + 2^-24 + 2^-24 stays 1.
    unObjet.sommet[0].local = {1, 0x1p-24f, 0x1p-24f};
    // ((1e30 - 1e30) + 1) + 0 is 1; adding 1 to 1e30 first would give 0.
    unObjet.sommet[1].local = {1e30f, -1e30f, 1};
    transformation(m);
    EXPECT_3D(unObjet.sommet[0].monde, 1.0f + 0x1p-23f, 1.0f + 0x1p-23f, 1.0f + 0x1p-23f);
    EXPECT_3D(unObjet.sommet[1].monde, 1.0f, 1.0f, 1.0f);
}

TEST_F(Transformation, CountOfZeroWritesNothingAndNothingBeyondTheCount) {
    // A non-zero pattern makes stray writes visible; over a zeroed object, a wrongly written zero
    // would go unnoticed. The snapshot is a byte copy because memcmp also compares any padding.
    std::memset(&unObjet, 0xA5, sizeof unObjet);
    _objet avant;
    std::memcpy(&avant, &unObjet, sizeof unObjet);
    cadre(45);
    unObjet.nbsommet = 0;
    avant.nbsommet = 0;
    transformation(matrice);
    EXPECT_EQ(std::memcmp(&avant, &unObjet, sizeof unObjet), 0);

    unObjet.nbsommet = 3;
    for (int v = 0; v < 3; ++v) {
        unObjet.sommet[v].local = {1, 2, 3};
    }
    // The first three vertices are now expected to change, so only the vertices from index 3 on
    // and the whole face array are compared with the snapshot.
    transformation(matrice);
    EXPECT_EQ(
        std::memcmp(&avant.sommet[3], &unObjet.sommet[3], sizeof(_sommet) * (MAX_SOMMETS - 3)), 0);
    EXPECT_EQ(std::memcmp(avant.poly, unObjet.poly, sizeof avant.poly), 0);
}

// One projection case: a transformed position and the screen point expected for it.
struct Projete {
    _3D monde;
    std::int16_t x, y;
};

// Only monde is filled in, since that is the input of projection. The position is added to the
// messages because failures from every case would otherwise report the same line.
void verifier(const Projete& c) {
    _sommet s{};
    s.monde = c.monde;
    projection(&s);
    EXPECT_EQ(s.ecran.x, c.x) << "monde (" << c.monde.x << ", " << c.monde.y << ", " << c.monde.z
                              << ")";
    EXPECT_EQ(s.ecran.y, c.y) << "monde (" << c.monde.x << ", " << c.monde.y << ", " << c.monde.z
                              << ")";
}

// Truncation applies to the finished sum, not to the quotient: for x = 1, z = -100 the quotient is
// -2.5, and cutting it first would give 158 instead of 157. These cases use a local vertex, so no
// fixture is needed.
TEST(Projection, TruncatesTowardZeroWithoutRoundingToFloat) {
    const Projete cas[] = {
        {{1, 1, -100}, 157, 97},  // 157.5 and 97.5 truncated, not rounded
        {{3, 0, -4}, -27, 100},   // -27.5 toward zero, not down to -28
        {{10, 0, 100}, 185, 100}, // positive z goes through the same formulas
        {{0, 0, -100}, 160, 100},
        {{1e-7f, -1e-7f, -100}, 159, 100}, // 159.99999975 would round to 160 as a float
        // Multiplied, then divided: x * 250 / z is -125 exactly, x * (250 / z) a little above.
        {{124.875f, 0, -249.75f}, 35, 100},
        // y * 250 / z is -4060 exactly; y / z * 250 is a little above.
        {{0, 101.5f, -6.25f}, 160, -3960},
    };
    for (const Projete& c : cas) {
        verifier(c);
    }
}

// The limit has to be applied while the value is still a double, because converting an
// out-of-range double to an integer is undefined. The last two cases give quotients such as
// 7.5e40, too large for a float but finite in double.
TEST(Projection, FarPointsSaturateOnTheirOwnSide) {
    const Projete cas[] = {
        // z = -250 makes the value exactly 160 - x (100 - y)
        {{-32607, -32667, -250}, 32767, 32767},
        {{-32607.5f, -32667.5f, -250}, 32767, 32767},
        {{-32608, -32668, -250}, 32767, 32767}, // 32768: would wrap to -32768
        {{32928, 32868, -250}, -32768, -32768},
        {{32929, 32869, -250}, -32768, -32768}, // -32769: would wrap to 32767
        {{1, -1, 1e-30f}, 32767, -32768},       // a vertex just in front of the viewer
        {{1, -1, -1e-30f}, -32768, 32767},
        {{1e38f, -1e38f, -1e-38f}, -32768, 32767},
        {{3e38f, -3e38f, 1}, 32767, -32768},
    };
    for (const Projete& c : cas) {
        verifier(c);
    }
}

// Each axis is settled on its own: {0, 5, 0} has an undefined x, which becomes 160, and an
// infinite y, which becomes 32767. The sign of a zero z counts, so -0.0f swaps the sides.
TEST(Projection, NonFiniteValuesGetDefinedPoints) {
    const Projete cas[] = {
        {{1, -1, 0}, 32767, -32768}, // x / 0 is infinite, on the side of x
        {{-1, 1, 0}, -32768, 32767}, {{1, -1, -0.0f}, -32768, 32767},
        {{0, 0, 0}, 160, 100}, // 0 / 0: the point at the viewer, at the centre
        {{0, 5, 0}, 160, 32767},     {{inf, -inf, -100}, -32768, 32767},
        {{inf, inf, inf}, 160, 100}, {{nan, nan, -100}, 160, 100},
        {{1, 1, nan}, 160, 100},
    };
    for (const Projete& c : cas) {
        verifier(c);
    }
}

// Every frame of the turn, no point lands on the wrong side of the screen
// centre; returns how many projected values were saturated.
int tour_complet() {
    int satures = 0;
    for (std::int16_t angle = 0; angle < 360; ++angle) {
        // The matrix is rebuilt from the identity for each angle and local is left alone, so
        // rounding errors do not build up over the turn.
        cadre(angle);
        transformation(matrice);
        for (int v = 0; v < unObjet.nbsommet; ++v) {
            const _sommet& s = unObjet.sommet[v];
            // The offset from the centre is recomputed without truncation or limits. Offsets
            // smaller than 1 are not checked, since truncation may put them on the centre itself:
            // 160.5 becomes 160, which is not greater than 160.
            const double px = s.monde.x * 250.0 / s.monde.z;
            const double py = s.monde.y * 250.0 / s.monde.z;
            SCOPED_TRACE(::testing::Message() << "angle " << angle << ", vertex " << v);
            // (written so that 0/0, which has no side, passes)
            EXPECT_TRUE(!(px >= 1) || s.ecran.x > 160) << s.ecran.x;
            EXPECT_TRUE(!(px <= -1) || s.ecran.x < 160) << s.ecran.x;
            EXPECT_TRUE(!(py >= 1) || s.ecran.y > 100) << s.ecran.y;
            EXPECT_TRUE(!(py <= -1) || s.ecran.y < 100) << s.ecran.y;
            for (const std::int16_t e : {s.ecran.x, s.ecran.y}) {
                // Adds 1 for a coordinate at either end of the 16-bit range; x and y count
                // separately, so one vertex can add 2.
                satures += e == 32767 || e == -32768;
            }
        }
    }
    return satures;
}

// Points that pass near or behind the viewer (distance 100) as the model turns.
TEST_F(Transformation, ModelReachingPastTheViewerKeepsEveryPointOnItsSide) {
    // Rotation keeps a point's distance from the origin, so a point 290 away can reach z = 290 -
    // 100 = 190, behind the viewer. Those 100 away can at most come to about z = 0, where the
    // division blows up.
    const _3D points[] = {{290, 0, 0},  {0, 290, 0},  {0, 0, 290},   {-290, 0, 0},
                          {0, -290, 0}, {0, 0, -290}, {205, 205, 0}, {-167, 167, 167},
                          {100, 0, 0},  {0, 100, 0},  {0, 0, 100},   {70.71068f, 70.71068f, 0}};
    unObjet.nbsommet = sizeof points / sizeof points[0];
    for (int v = 0; v < unObjet.nbsommet; ++v) {
        unObjet.sommet[v].local = points[v];
    }
    // Without at least one saturated value the turn would not have exercised the limits, and the
    // side checks would prove little.
    EXPECT_GT(tour_complet(), 0);
}

// A model file as exporters write them (CR LF, two objects), with coordinates
// near +-290, read through the reader.
TEST_F(Transformation, ModelFileReachingPastTheViewer) {
    const char texte[] = "Named object: \"boite\"\r\n"
                         "Tri-mesh, Vertices: 8     Faces: 2\r\n"
                         "Vertex list:\r\n"
                         "Vertex 0:  X: -288.382202     Y: -272.040527     Z: -177.357361\r\n"
                         "Vertex 1:  X: 289.640259     Y: -272.040527     Z: -177.357361\r\n"
                         "Vertex 2:  X: 289.640259     Y: 271.5     Z: -177.357361\r\n"
                         "Vertex 3:  X: -288.382202     Y: 271.5     Z: -177.357361\r\n"
                         "Vertex 4:  X: -288.382202     Y: -272.040527     Z: 290.275513\r\n"
                         "Vertex 5:  X: 289.640259     Y: -272.040527     Z: 290.275513\r\n"
                         "Vertex 6:  X: 289.640259     Y: 271.5     Z: 290.275513\r\n"
                         "Vertex 7:  X: -288.382202     Y: -0     Z: 290.275513\r\n"
                         "Face list:\r\n"
                         "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:0\r\n"
                         "Face 1:    A:4 B:5 C:6 AB:1 BC:1 CA:0\r\n"
                         "\r\n"
                         "Named object: \"plaque\"\r\n"
                         "Tri-mesh, Vertices: 3     Faces: 1\r\n"
                         "Vertex list:\r\n"
                         "Vertex 0:  X: -254.021744     Y: -16.752945     Z: 136.444794\r\n"
                         "Vertex 1:  X: -254.021698     Y: -119.600334     Z: -118.90049\r\n"
                         "Vertex 2:  X: -254.021744     Y: -287.912354     Z: 31.824129\r\n"
                         "Face list:\r\n"
                         "Face 0:    A:1 B:0 C:2 AB:1 BC:1 CA:1\r\n";
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(texte, 1, sizeof texte - 1, f), sizeof texte - 1);
    // Switching from writing to reading on the same stream requires a repositioning call, and the
    // reader must start at the first byte.
    std::rewind(f);
    char message[512] = "";
    const Lecture r = lireASC(f, "boites.asc", message, sizeof message);
    std::fclose(f);
    ASSERT_EQ(r, Lecture::ok) << message;
    ASSERT_EQ(unObjet.nbsommet, 11);
    // The second object's vertices follow the first's: 8 + 2 = 10 is vertex 2 of "plaque".
    EXPECT_EQ(unObjet.sommet[10].local.y, -287.912354f);
    EXPECT_GT(tour_complet(), 0);
}

class Normales : public Geometrie {
  protected:
    // Sets only the three vertex indices; the face's other fields keep what they held, which the
    // untouched-memory checks depend on.
    void face(int f, std::int16_t a, std::int16_t b, std::int16_t c) {
        unObjet.poly[f].a = a;
        unObjet.poly[f].b = b;
        unObjet.poly[f].c = c;
    }
};

TEST_F(Normales, FromTheTransformedPositionsCounterClockwiseTowardTheViewer) {
    unObjet.nbsommet = 3;
    unObjet.sommet[0].monde = {0, 0, -100};
    unObjet.sommet[1].monde = {10, 0, -100};
    unObjet.sommet[2].monde = {0, 10, -100};
    unObjet.nbpolygone = 4;
    face(0, 0, 1, 2);
    face(1, 0, 2, 1); // b and c exchanged
    face(2, 0, 0, 2); // a == b: degenerate
    face(3, 1, 2, 2); // b == c: degenerate
    // A preset that is not an expected result shows that calcnormal really writes the zero vector
    // for degenerate faces, rather than skipping them.
    for (int f = 0; f < 4; ++f) {
        unObjet.poly[f].normale = {7, 7, 7};
    }
    calcnormal();
    // Taking B as origin, (C - B) x (A - B) = (-10, 10, 0) x (-10, 0, 0) = (0, 0, 100), which has
    // unit vector (0, 0, 1).
    EXPECT_3D(unObjet.poly[0].normale, 0.0f, 0.0f, 1.0f);
    EXPECT_3D(unObjet.poly[1].normale, 0.0f, 0.0f, -1.0f);
    EXPECT_3D(unObjet.poly[2].normale, 0.0f, 0.0f, 0.0f);
    EXPECT_3D(unObjet.poly[3].normale, 0.0f, 0.0f, 0.0f);
}

// The two candidate results for x differ by about 6e-8, one float step at this size, so a
// tolerance would hide the difference.
TEST_F(Normales, BIsTheOriginAndTheDifferencesAreStoredAsFloats) {
    unObjet.nbsommet = 3;
    unObjet.sommet[0].monde = {0.930999994f, 4.30499983f, -104.310997f};
    unObjet.sommet[1].monde = {0.261000007f, 7.86499977f, -92.0770035f};
    unObjet.sommet[2].monde = {-7.57399988f, -5.91599989f, -109.065002f};
    unObjet.nbpolygone = 1;
    face(0, 0, 1, 2);
    calcnormal();
    // (B - A) x (C - A), or differences kept in double, give x = 0.689799249.
    EXPECT_3D(unObjet.poly[0].normale, 0.689799309f, -0.684158802f, 0.236862212f);
}

TEST_F(Normales, UnitLengthAfterTheFrameMatrix) {
    unObjet.nbsommet = 3;
    unObjet.sommet[0].local = {0, 0, 0};
    unObjet.sommet[1].local = {10, 0, 0};
    unObjet.sommet[2].local = {0, 10, 0};
    unObjet.nbpolygone = 1;
    face(0, 0, 1, 2);
    cadre(0);
    transformation(matrice);
    calcnormal();
    EXPECT_3D(unObjet.poly[0].normale, 0.0f, 0.0f, 1.0f);
    // Turned 90 degrees about y (then x and z), the face's normal turns with it.
    cadre(90);
    // The triangle becomes about (0, 0, -100), (-10, 0, -100), (0, 0, -90), whose normal is +y.
    // Tolerances are used here because the rotated coordinates carry rounding.
    transformation(matrice);
    calcnormal();
    const _3D n = unObjet.poly[0].normale;
    EXPECT_NEAR(std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z), 1.0, 1e-7);
    EXPECT_NEAR(n.x, 0.0,
                1e-6); // (0, 0, 1) about y -> (1, 0, 0), about x stays, about z -> (0, 1, 0)
    EXPECT_NEAR(n.y, 1.0, 1e-6);
    EXPECT_NEAR(n.z, 0.0, 1e-6);
}

TEST_F(Normales, CountOfZeroWritesNothingAndNothingBeyondTheCount) {
    std::memset(&unObjet, 0xA5, sizeof unObjet);
    unObjet.nbsommet = 3;
    unObjet.sommet[0].monde = {0, 0, -100};
    unObjet.sommet[1].monde = {10, 0, -100};
    unObjet.sommet[2].monde = {0, 10, -100};
    // Face 1 gets valid indices too, so a loop running one face too far would store a real normal
    // there and be caught by the comparison below.
    for (int f = 0; f < 2; ++f) {
        face(f, 0, 1, 2);
    }
    _objet avant;
    std::memcpy(&avant, &unObjet, sizeof unObjet);
    unObjet.nbpolygone = 0;
    avant.nbpolygone = 0;
    calcnormal();
    EXPECT_EQ(std::memcmp(&avant, &unObjet, sizeof unObjet), 0);

    unObjet.nbpolygone = 1;
    calcnormal();
    EXPECT_3D(unObjet.poly[0].normale, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(std::memcmp(&avant.poly[1], &unObjet.poly[1], sizeof(_tri) * (MAX_POLYGONES - 1)), 0);
    EXPECT_EQ(std::memcmp(avant.sommet, unObjet.sommet, sizeof avant.sommet), 0);
}

} // namespace
} // namespace toupie
