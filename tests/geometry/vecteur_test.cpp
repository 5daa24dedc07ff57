#include <bit>
#include <cstdint>

#include "outils.h"

namespace toupie {
namespace {

using test::Geometrie;

class Tables : public Geometrie {};

TEST_F(Tables, EntriesAreStoredAsComputedNotSnapped) {
    struct Cas {
        const float* table;
        int angle;
        float attendu;
    };
    const Cas cas[] = {
        {SinTable, 0, 0.0f},
        {CosTable, 0, 1.0f},
        {SinTable, 90, 1.0f},
        {CosTable, 180, -1.0f},
        {SinTable, 270, -1.0f},
        // pi is rounded, so the exact zeros come out tiny but non-zero
        {CosTable, 90, 6.1232343e-17f},
        {SinTable, 180, 1.2246469e-16f},
        {CosTable, 270, -1.8369701e-16f},
        {SinTable, 30, 0.5f},
        {CosTable, 60, 0.5f},
        {SinTable, 45, 0.70710677f},
        {CosTable, 45, 0.70710677f},
    };
    for (const Cas& c : cas) {
        const char* nom = c.table == SinTable ? "SinTable" : "CosTable";
        EXPECT_EQ(std::bit_cast<std::uint32_t>(c.table[c.angle]),
                  std::bit_cast<std::uint32_t>(c.attendu))
            << nom << "[" << c.angle << "] = " << c.table[c.angle];
    }
}

TEST(Scalaire, DotProductInDoubleAndNotRounded) {
    EXPECT_EQ(scalaire({1, 2, 3}, {4, 5, 6}), 32.0);
    // (1 + 2^-23)^2 needs 47 bits: a float result would lose the 2^-46
    const float u = 1.0f + 0x1p-23f;
    EXPECT_EQ(scalaire({u, 0, 0}, {u, 0, 0}), 1.0 + 0x1p-22 + 0x1p-46);
    // (2^53 + 1) + 1 rounds to even twice and stays 2^53; 2^53 + (1 + 1) would not.
    EXPECT_EQ(scalaire({0x1p53f, 1, 1}, {1, 1, 1}), 0x1p53);
}

TEST(Vectoriel, RightHandedAndOrdered) {
    _3D v{};
    vectoriel(&v, {1, 0, 0}, {0, 1, 0});
    EXPECT_3D(v, 0.0f, 0.0f, 1.0f);
    vectoriel(&v, {0, 1, 0}, {1, 0, 0});
    EXPECT_3D(v, 0.0f, 0.0f, -1.0f);
    vectoriel(&v, {0, 1, 0}, {0, 0, 1});
    EXPECT_3D(v, 1.0f, 0.0f, 0.0f);
    vectoriel(&v, {0, 0, 1}, {1, 0, 0});
    EXPECT_3D(v, 0.0f, 1.0f, 0.0f);
}

TEST(Vectoriel, DifferencesFormedInDouble) {
    // In float both products round to 1 + 2^-22 and cancel to 0.
    const float u = 1.0f + 0x1p-23f;
    const float w = 1.0f + 0x1p-22f;
    _3D v{};
    vectoriel(&v, {0, u, w}, {0, 1, u});
    EXPECT_EQ(v.x, 0x1p-46f);
}

TEST(Vectoriel, ResultMayOverwriteAnOperand) {
    _3D v{1, 0, 0};
    vectoriel(&v, v, {0, 1, 0});
    EXPECT_3D(v, 0.0f, 0.0f, 1.0f);
}

TEST(Normalise, ScalesToUnitLength) {
    struct Cas {
        _3D avant, apres;
    };
    const Cas cas[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{0, 0, 1}, {0, 0, 1}},      // the initial light direction
        {{0, 0, 0}, {0, 0, 0}},      // zero stays zero, nothing divided
        {{1e-30f, 0, 0}, {1, 0, 0}}, // squares in double do not underflow
        {{0, -5, 0}, {0, -1, 0}},
        // divided by the double length: a float copy of it gives -0.597022355 ...
        {{-6, -1, 8}, {-0.597022295f, -0.0995037183f, 0.796029747f}},
        // (x^2 + y^2) + z^2: summed the other way, x comes out as 1
        {{0.497667432f, 9.1043592e-05f, -8.04581796e-05f},
         {0.99999994f, 0.000182940625f, -0.00016167057f}},
    };
    for (const Cas& c : cas) {
        _3D n = c.avant;
        normalise(&n);
        SCOPED_TRACE(::testing::Message()
                     << "(" << c.avant.x << ", " << c.avant.y << ", " << c.avant.z << ")");
        EXPECT_3D(n, c.apres.x, c.apres.y, c.apres.z);
    }
}

} // namespace
} // namespace toupie
