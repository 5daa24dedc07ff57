// Triangle scan conversion: spans, row bounds, pixels, and clipping.
#include "render/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "render/tampon.h"

namespace toupie {
namespace {

using Triangle = std::array<_2D, 3>;
using Image = std::vector<unsigned char>;

// The triangle comes in as a copy, so a caller can go on permuting its own points. The clear comes
// first, or the former triangle's pixels would show in the returned picture. Afterwards miny, maxy
// and scanline still hold this draw's bounds, which the tests read.
Image dessine(Triangle t, unsigned char coul = 9) {
    efface_virtuel();
    dessine_poly(t.data(), coul);
    return Image(virtuel, virtuel + TAILLE_TAMPON);
}

// A span is half open: {0, 9} paints columns 0 to 8. spans[k] belongs to row miny + k, so a
// triangle without rows keeps miny 200 above maxy 0 and needs no spans.
struct CasTriangle {
    const char* nom;
    Triangle points;
    std::int16_t miny, maxy;
    std::vector<std::pair<int, int>> spans; // rows miny to maxy - 1
};

// The first case by hand: the left edge moves 0.5 a row and is taken one step down, so rows 0, 1
// and 2 start at 0.5, 1 and 1.5, cut to 0, 1 and 1. The right edge gives 9.5, 9 and 8.5, hence 9,
// 9 and 8. In the flat case row 1 has both ends at 4 and paints nothing.
const CasTriangle cas_triangles[] = {
    {"pointe en bas",
     {{{0, 0}, {10, 0}, {5, 10}}},
     0,
     10,
     {{0, 9}, {1, 9}, {1, 8}, {2, 8}, {2, 7}, {3, 7}, {3, 6}, {4, 6}, {4, 5}, {5, 5}}},
    {"pointe en bas, autre ordre",
     {{{5, 10}, {0, 0}, {10, 0}}},
     0,
     10,
     {{0, 9}, {1, 9}, {1, 8}, {2, 8}, {2, 7}, {3, 7}, {3, 6}, {4, 6}, {4, 5}, {5, 5}}},
    {"bord du bas horizontal",
     {{{0, 0}, {10, 10}, {0, 10}}},
     0,
     10,
     {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {0, 10}}},
    {"plat et large", {{{0, 0}, {4, 2}, {8, 1}}}, 0, 2, {{2, 8}, {4, 4}}},
    {"une seule rangee", {{{0, 5}, {10, 5}, {20, 5}}}, 200, 0, {}},
};

TEST(Scan, TableDeTrianglesTypiquesEtLimites) {
    for (const auto& c : cas_triangles) {
        SCOPED_TRACE(c.nom);
        const Image image = dessine(c.points);
        EXPECT_EQ(miny, c.miny);
        EXPECT_EQ(maxy, c.maxy);
        // All 200 rows are checked: one outside the triangle must still hold the empty bounds
        // 32000 and -32000, which a leftover of the former case would break.
        for (int y = 0; y < 200; ++y) {
            const bool rangee = y >= c.miny && y < c.maxy;
            const int g = rangee ? c.spans[static_cast<std::size_t>(y - c.miny)].first : 32000;
            const int d = rangee ? c.spans[static_cast<std::size_t>(y - c.miny)].second : -32000;
            EXPECT_EQ(scanline[y].gauche, g) << "row " << y;
            EXPECT_EQ(scanline[y].droite, d) << "row " << y;
            for (int x = 0; x < 320; ++x) {
                const bool dedans = rangee && x >= g && x < d;
                ASSERT_EQ(image[static_cast<std::size_t>(y * 320 + x)], dedans ? 9 : 0)
                    << "pixel " << x << ", " << y;
            }
        }
    }
}

TEST(Scan, LeBordCommenceUnPasPlusBas) {
    // The same edge is given from either end, so scan has to put the ends in order itself. With a
    // slope of 1 from x = 0, row y is expected at y + 1.
    for (const auto& bord :
         {std::array<float, 4>{0, 0, 10, 10}, std::array<float, 4>{10, 10, 0, 0}}) {
        // scan is called directly here, and the bounds it leaves depend on those it finds, so the
        // rows, miny and maxy are first set to their empty values by hand.
        for (auto& s : scanline)
            s = {32000, -32000};
        miny = 200;
        maxy = 0;
        scan(bord[0], bord[1], bord[2], bord[3]);
        EXPECT_EQ(miny, 0);
        EXPECT_EQ(maxy, 10);
        for (int y = 0; y < 10; ++y) {
            EXPECT_EQ(scanline[y].gauche, y + 1);
            EXPECT_EQ(scanline[y].droite, y + 1);
        }
        EXPECT_EQ(scanline[10].gauche, 32000); // the lower end's row is not walked
    }
}

// scan takes any reals: an edge a fraction of a row tall has a slope far past
// 32 bits, and its x is kept at the end of the range rather than wrapped.
TEST(Scan, UnBordPresqueHorizontalNeDebordePasLesEntiers) {
    struct Cas {
        float x1, y1, x2, y2;
        std::int32_t gauche, droite;
    };
    // In the first case 65535 columns over a height of about 6e-8 give a slope near 1.1e12. Such
    // an x is not below 32000, so gauche keeps its empty value and droite takes the cap; the
    // second case mirrors this. In the third the slope is past even the range of a float.
    const Cas table[] = {
        {-32768, 0.99999994F, 32767, 1, 32000, INT32_MAX},
        {32767, 0.99999994F, -32768, 1, INT32_MIN, -32000},
        {0, 0, 1, 1e-45F, 32000, INT32_MAX},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.y1 << " -> " << c.x2 << ", " << c.y2);
        for (auto& s : scanline)
            s = {32000, -32000};
        miny = 200;
        maxy = 0;
        scan(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(scanline[0].gauche, c.gauche);
        EXPECT_EQ(scanline[0].droite, c.droite);
        EXPECT_EQ(scanline[1].gauche, 32000);
    }
}

TEST(Scan, LOrdreEtLeSensDesPointsNeChangentRien) {
    const Triangle triangles[] = {
        {{{0, 0}, {10, 0}, {5, 10}}},
        {{{3, 17}, {250, 40}, {90, 190}}},
        {{{-40, -30}, {400, 60}, {100, 260}}}, // crossing three edges of the picture
    };
    for (Triangle t : triangles) {
        const Image reference = dessine(t);
        // next_permutation goes through all six orders only when it starts from the smallest, so
        // the points are sorted by the same comparison first. The six orders hold both directions
        // of turn.
        std::sort(t.begin(), t.end(),
                  [](_2D a, _2D b) { return std::pair(a.x, a.y) < std::pair(b.x, b.y); });
        do {
            EXPECT_EQ(dessine(t), reference);
        } while (std::next_permutation(t.begin(), t.end(), [](_2D a, _2D b) {
            return std::pair(a.x, a.y) < std::pair(b.x, b.y);
        }));
    }
}

TEST(Scan, DeuxTrianglesDUnBordCommunNeSeRecouvrentPas) {
    // On row y the common edge is at x = 9 - y. It is the open right end of the first triangle and
    // the closed left end of the second, so on row 0 the first paints columns 0 to 8 and the
    // second takes over at 9.
    const Image premier = dessine({{{0, 0}, {10, 0}, {0, 10}}});
    const Image second = dessine({{{10, 0}, {10, 10}, {0, 10}}});
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const auto i = static_cast<std::size_t>(y * 320 + x);
            const bool carre = x < 10 && y < 10;
            ASSERT_EQ((premier[i] != 0) + (second[i] != 0), carre ? 1 : 0) << x << ", " << y;
            if (carre) {
                EXPECT_EQ(premier[i] != 0, x <= 8 - y) << x << ", " << y;
            }
        }
    }
}

// The reference for clipping: the same walk with a table for every 16-bit row
// and no cut at all, then only the rows and columns of the picture kept.
Image reference_sans_coupe(const Triangle& t, unsigned char coul) {
    // Row y is stored at y + 32768, which brings -32768..32767 to 0..65535. The starting bounds
    // are those of an empty scanline, so rows no edge touches stay empty.
    std::vector<std::pair<std::int64_t, std::int64_t>> rangees(65536, {32000, -32000});
    std::int64_t haut = 200, bas = 0;
    auto bord = [&](float x1, float y1, float x2, float y2) {
        // A horizontal edge adds no row, and its zero height would be the divisor of the slope
        // below.
        if (y1 == y2) return;
        if (y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        haut = std::min<std::int64_t>(haut, static_cast<std::int64_t>(y1));
        bas = std::max<std::int64_t>(bas, static_cast<std::int64_t>(y2));
        const double pas = (double{x2} - double{x1}) / (double{y2} - double{y1});
        // The walk starts one step down the edge, as scan's does, and stops before the row of the
        // lower end; a sum begun at x1 would shift each bound by one step.
        double x = double{x1} + pas;
        for (auto y = static_cast<std::int64_t>(y1); static_cast<double>(y) < y2; ++y, x += pas) {
            auto& r = rangees[static_cast<std::size_t>(y + 32768)];
            if (r.first > x) r.first = static_cast<std::int64_t>(x);
            if (r.second < x) r.second = static_cast<std::int64_t>(x);
        }
    };
    for (int i = 0; i < 3; ++i) {
        const _2D a = t[static_cast<std::size_t>(i)], b = t[static_cast<std::size_t>((i + 1) % 3)];
        bord(a.x, a.y, b.x, b.y);
    }
    Image image(TAILLE_TAMPON, 0);
    // Clipping comes last, on finished bounds, so no choice made during the walk can hide an
    // error: rows are cut to 0..199 and columns to 0..319.
    for (std::int64_t y = std::max<std::int64_t>(haut, 0); y < std::min<std::int64_t>(bas, 200);
         ++y) {
        const auto& r = rangees[static_cast<std::size_t>(y + 32768)];
        for (std::int64_t x = std::max<std::int64_t>(r.first, 0);
             x < std::min<std::int64_t>(r.second, 320); ++x)
            image[static_cast<std::size_t>(y * 320 + x)] = coul;
    }
    return image;
}

constexpr std::int16_t MIN = -32768, MAX = 32767;

// With coordinates at both 16-bit ends, a difference reaches 65535 and no longer fits 16 bits, so
// these cases also try the width of the slope computation.
const Triangle cas_coupes[] = {
    {{{-50, 20}, {100, 60}, {-10, 150}}},     // left edge
    {{{250, 10}, {400, 90}, {280, 180}}},     // right edge
    {{{40, -70}, {200, 30}, {90, 60}}},       // top edge
    {{{60, 150}, {220, 170}, {140, 260}}},    // bottom edge
    {{{-30, -40}, {50, 10}, {5, 60}}},        // top left corner
    {{{300, -20}, {360, 40}, {290, 30}}},     // top right corner
    {{{-25, 180}, {40, 190}, {10, 230}}},     // bottom left corner
    {{{300, 170}, {350, 250}, {280, 199}}},   // bottom right corner
    {{{-100, -100}, {420, 100}, {160, 300}}}, // all four edges
    {{{MIN, MIN}, {MAX, MIN}, {0, MAX}}},     // the whole 16-bit plane
    {{{MIN, MIN}, {MAX, MAX}, {MIN, MAX}}},   {{{MAX, MAX}, {MIN, MIN}, {MAX, MIN}}},
    {{{MIN, 100}, {MAX, 50}, {MAX, 150}}},  // saturated columns on screen rows
    {{{160, MIN}, {170, MAX}, {150, 100}}}, // saturated rows, one vertex on screen
    {{{0, MIN}, {1, MAX}, {2, MIN}}},       // a sliver 65535 rows long
    {{{100, 50}, {MAX, MAX}, {MIN, MAX}}},  // one vertex near the viewer
    {{{MIN, MIN}, {MIN, MAX}, {-1, 0}}},    // wholly left
    {{{320, MIN}, {MAX, MAX}, {MAX, 0}}},   // wholly right
    {{{MIN, -1}, {MAX, MIN}, {0, -5}}},     // wholly above
    {{{MIN, 200}, {MAX, MAX}, {0, 300}}},   // wholly below
    {{{MIN, MAX}, {MAX, MAX}, {0, MAX}}},   // flat, far below
};

TEST(Scan, LesTrianglesQuiDebordentSontCoupesAuCadre) {
    for (const auto& t : cas_coupes) {
        SCOPED_TRACE(testing::Message()
                     << "(" << t[0].x << ", " << t[0].y << ") (" << t[1].x << ", " << t[1].y
                     << ") (" << t[2].x << ", " << t[2].y << ")");
        const Image image = dessine(t, 200);
        EXPECT_GE(miny, 0);
        EXPECT_LE(maxy, 200);
        const Image attendue = reference_sans_coupe(t, 200);
        // Wrong pixels are counted rather than reported one by one, so a bad cut gives one failure
        // for the triangle instead of up to 64000.
        int differences = 0;
        for (std::size_t i = 0; i < image.size(); ++i)
            differences += image[i] != attendue[i];
        EXPECT_EQ(differences, 0);
    }
}

TEST(Scan, UnTrianglePlusGrandQueLEcranLeRemplitTout) {
    // At row 0, about half way down, the triangle still spans roughly -16384 to 16383, and row 199
    // is hardly narrower, so all 320 columns of each row are inside.
    const Image image = dessine({{{MIN, MIN}, {MAX, MIN}, {0, MAX}}}, 5);
    EXPECT_EQ(std::count(image.begin(), image.end(), 5), TAILLE_TAMPON);
    EXPECT_EQ(miny, 0);
    EXPECT_EQ(maxy, 200);
}

} // namespace
} // namespace toupie
