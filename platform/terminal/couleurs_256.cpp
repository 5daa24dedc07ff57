/*
 * Turns 8-bit colours into terminal palette indices by measuring distances in CIELAB. The first
 * search converts entries 16..255 to Lab through couleur_256 and keeps them for later calls; each
 * search then converts its own colour and scans that table.
 */
#include "platform/terminal/couleurs_256.h"

#include <cmath>

namespace toupie::plateforme {

namespace {

constexpr int NIVEAUX_CUBE[6] = {0, 95, 135, 175, 215, 255};
constexpr double SANS_TEINTE = 5; // chroma below which a colour is a grey

struct Lab {
    double l, a, b;
};

double lineaire(int c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The straight part near zero gives f(0) = 16/116, so black comes out at l = 0.
double f(double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
}

// sRGB, D65 white.
Lab lab(int r, int g, int b) {
    const double R = lineaire(r), G = lineaire(g), B = lineaire(b);
    const double x = (0.4124 * R + 0.3576 * G + 0.1805 * B) / 0.95047;
    const double y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
    const double z = (0.0193 * R + 0.1192 * G + 0.9505 * B) / 1.08883;
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

} // namespace

void couleur_256(int index, int rgb[3]) {
    if (index < 232) {
        const int i = index - 16;
        // Red weighs 36, green 6, blue 1: index 196 gives i = 180, digits 5, 0, 0, hence 255, 0,
        // 0.
        rgb[0] = NIVEAUX_CUBE[i / 36];
        rgb[1] = NIVEAUX_CUBE[i / 6 % 6];
        rgb[2] = NIVEAUX_CUBE[i % 6];
    } else {
        // From 8 at index 232 to 238 at 255.
        rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (index - 232);
    }
}

std::uint8_t index_256(int r, int g, int b) {
    static Lab entrees[256];
    static bool pretes = false;
    if (!pretes) {
        for (int i = 16; i < 256; ++i) {
            int c[3];
            couleur_256(i, c);
            entrees[i] = lab(c[0], c[1], c[2]);
        }
        pretes = true;
    }
    const Lab c = lab(r, g, b);
    const bool teinte = std::hypot(c.a, c.b) >= SANS_TEINTE;
    int meilleur = 16;
    double distance = 1e300;
    // A tinted colour skips the ramp, but the cube's own greys, such as black at 16, stay
    // candidates.
    for (int i = 16; i < (teinte ? 232 : 256); ++i) { // on a tie the lower index
        const Lab& e = entrees[i];
        const double d =
            (c.l - e.l) * (c.l - e.l) + (c.a - e.a) * (c.a - e.a) + (c.b - e.b) * (c.b - e.b);
        if (d < distance) {
            distance = d;
            meilleur = i;
        }
    }
    return static_cast<std::uint8_t>(meilleur);
}

} // namespace toupie::plateforme
