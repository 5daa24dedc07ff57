// Kitty graphics escapes taken apart as the terminal does: the chunks' base64
// joined, decoded, read as a PNG (libpng), and the pixels compared with the
// frame scaled by nearest neighbour, colour for colour.
#include "platform/terminal/kitty.h"

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/vga.h"
#include "tests/support/niveaux.h"

namespace toupie::plateforme {
namespace {

// Checks the kitty encoder by a round trip: a 320x200 picture of palette indices is encoded, the
// escapes are parsed back into keys and a base64 payload, and libpng turns that payload into RGB.
// The test hands each frame size to a checker, which encodes, decodes, then compares keys and
// pixels with its own nearest-neighbour computation. One work buffer passes through all the
// encodings. Failures inside the helpers are non-fatal, so decoding still returns a result to
// compare.
struct Decodee {
    std::map<std::string, std::string> cles; // of the first chunk
    std::vector<unsigned char> rgb;
    int morceaux = 0;
};

// Bits gather in v six at a time and a byte leaves once eight are pending. For "TWFu", T=19 and
// W=22 give 12 bits, so 77 ('M') goes out and 4 bits wait for the next character. Older bits stay
// in v, but the cast to a byte drops them.
std::vector<unsigned char> de_base64(const std::string& s) {
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<unsigned char> o;
    unsigned v = 0;
    int bits = 0;
    for (const char c : s) {
        if (c == '=') break;
        const int x = val(c);
        EXPECT_GE(x, 0) << "not base64: " << c;
        v = v << 6 | static_cast<unsigned>(x);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            o.push_back(static_cast<unsigned char>(v >> bits));
        }
    }
    return o;
}

// Follows the chunks until one says m=0; taille_brute is the RGB size in bytes the caller expects.
Decodee decode(const std::string& s, std::size_t taille_brute) {
    Decodee d;
    std::string donnees;
    std::size_t i = 0;
    bool fini = false;
    while (!fini) {
        const std::size_t a = s.find("\x1b_G", i);
        if (a == std::string::npos) break;
        const std::size_t b = s.find("\x1b\\", a);
        EXPECT_NE(b, std::string::npos);
        if (b == std::string::npos) break;
        const std::string corps = s.substr(a + 3, b - a - 3);
        const std::size_t pv = corps.find(';');
        const std::string cles = corps.substr(0, pv), charge = corps.substr(pv + 1);
        EXPECT_LE(charge.size(), 4096u);
        std::map<std::string, std::string> m;
        for (std::size_t p = 0; p < cles.size();) {
            std::size_t q = cles.find(',', p);
            if (q == std::string::npos) q = cles.size();
            const std::string kv = cles.substr(p, q - p);
            m[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
            p = q + 1;
        }
        if (d.morceaux++ == 0) d.cles = m;
        donnees += charge;
        // A chunk without m gets an empty value here, which keeps the loop going. The first
        // chunk's keys were copied before this, so that insertion never shows in them.
        fini = m["m"] == "0";
        i = b + 2;
    }
    EXPECT_TRUE(fini) << "the last chunk says m=0";
    const auto png = de_base64(donnees);
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    EXPECT_NE(png_image_begin_read_from_memory(&im, png.data(), png.size()), 0) << im.message;
    // Must follow the begin call, which sets the format from the file, and precede PNG_IMAGE_SIZE,
    // which depends on it.
    im.format = PNG_FORMAT_RGB;
    EXPECT_EQ(PNG_IMAGE_SIZE(im), taille_brute);
    // Sized even when the picture is not as expected, so the caller can index every pixel; unread
    // ones stay zero.
    d.rgb.resize(taille_brute);
    if (PNG_IMAGE_SIZE(im) == taille_brute) {
        EXPECT_NE(png_image_finish_read(&im, nullptr, d.rgb.data(), 0, nullptr), 0) << im.message;
    }
    // Releases libpng's state when the size check skipped the final read.
    png_image_free(&im);
    return d;
}

// The picture of `image` at `c` sent, decoded and compared pixel for pixel.
void verifie(const std::vector<unsigned char>& image, const Palette& palette, const Cadre& c,
             std::vector<unsigned char>& travail) {
    SCOPED_TRACE(std::to_string(c.largeur) + "x" + std::to_string(c.hauteur));
    std::string s;
    encode_kitty(s, image.data(), palette, c, travail);
    const std::size_t brut = static_cast<std::size_t>(c.largeur) * c.hauteur * 3;
    const Decodee d = decode(s, brut);
    // at() throws if the key is missing, so an absent key fails the test too.
    EXPECT_EQ(d.cles.at("a"), "T");
    EXPECT_EQ(d.cles.at("f"), "100");
    EXPECT_EQ(d.cles.at("i"), std::to_string(IMAGE_KITTY));
    EXPECT_EQ(d.cles.at("p"), "1") << "one placement, replaced in place";
    EXPECT_EQ(d.cles.at("C"), "1") << "the cursor stays: no scrolling";
    EXPECT_EQ(d.cles.at("s"), std::to_string(c.largeur));
    EXPECT_EQ(d.cles.at("v"), std::to_string(c.hauteur));
    EXPECT_EQ(d.cles.at("X"), std::to_string(c.dx));
    EXPECT_EQ(d.cles.at("Y"), std::to_string(c.dy));
    // Counts every wrong channel but reports only the first five.
    int fautes = 0;
    for (int y = 0; y < c.hauteur; ++y)
        for (int x = 0; x < c.largeur; ++x) {
            // Samples at the pixel's centre, in integers: at width 960, x=2 gives 1600/1920 = 0
            // and x=3 gives 2240/1920 = 1. At width 1 it picks column 160.
            const int sx = static_cast<int>((2 * x + 1) * 320LL / (2 * c.largeur));
            const int sy = static_cast<int>((2 * y + 1) * 200LL / (2 * c.hauteur));
            const auto& e = palette[image[sy * LARGEUR_VGA + sx]];
            const unsigned char* p = &d.rgb[(static_cast<std::size_t>(y) * c.largeur + x) * 3];
            for (int k = 0; k < 3; ++k)
                if (p[k] != test::NIVEAU_8[e[k]] && fautes++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << k;
        }
    EXPECT_EQ(fautes, 0);
}

TEST(Kitty, LImageDecodeeEstLaTrameAgrandieEnCouleursExactes) {
    // The fixed seed gives the same palette and noise on each run.
    std::mt19937 hasard(3);
    std::vector<unsigned char> image(LARGEUR_VGA * HAUTEUR_VGA);
    Palette palette{};
    for (auto& c : palette)
        for (auto& v : c)
            v = static_cast<std::uint8_t>(hasard() % 64);
    // Noise on the left, runs of one index (faces) on the right.
    for (int y = 0; y < HAUTEUR_VGA; ++y)
        for (int x = 0; x < LARGEUR_VGA; ++x)
            image[static_cast<std::size_t>(y * LARGEUR_VGA + x)] =
                static_cast<unsigned char>(x < 100 ? hasard() : (x / 40 + y / 30) * 7);
    const Cadre cadres[] = {
        {960, 720, 0, 0}, {639, 396, 0, 0},   {320, 200, 0, 0}, {64, 48, 5, 7},
        {1, 1, 0, 0},     {1920, 1440, 0, 0}, {33000, 2, 0, 0}}; // rows longer than deflate's reach
                                                                 // back
    std::vector<unsigned char> travail;
    // travail keeps what the previous frame left in it, so larger and smaller sizes in turn also
    // check that nothing stale reaches the next picture.
    for (const Cadre& c : cadres)
        verifie(image, palette, c, travail);
    // One index over the whole frame: runs as long as the rows, rows all alike, at the largest
    // size, wider, so small that a run is shorter than a copy, and where a copy of 258 would
    // leave less than 3.
    std::fill(image.begin(), image.end(), 201);
    for (const Cadre& c :
         {Cadre{1920, 1440, 0, 0}, Cadre{33000, 3, 0, 0}, Cadre{3, 400, 0, 0}, Cadre{2, 2, 0, 0},
          Cadre{260, 400, 0, 0}, Cadre{261, 400, 0, 0}, Cadre{262, 400, 0, 0}})
        verifie(image, palette, c, travail);
}

} // namespace
} // namespace toupie::plateforme
