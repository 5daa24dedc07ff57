// Build tool: the program's icon (packaging/toupie.svg, flat polygons on a
// 64 x 64 view box) rasterised into a C++ header of RGBA pixels, for the
// window's icon. Only what that file uses is read: <polygon points fill>.
//   icone SOURCE.svg SORTIE.h
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int COTE = 64;        // pixels, the view box's
// 4 per side makes 16 samples a pixel, hence 17 possible levels of alpha.
constexpr int ECHANTILLONS = 4; // per side of a pixel, for smooth edges

struct Polygone {
    std::vector<std::array<double, 2>> points;
    std::array<int, 3> couleur;
};

// Whether (x, y) is inside the polygon (even-odd rule).
bool dedans(const Polygone& p, double x, double y) {
    bool d = false;
    // j trails i by one and starts at the last point, so the closing edge is tested without the
    // first point being repeated in the list.
    for (std::size_t i = 0, j = p.points.size() - 1; i < p.points.size(); j = i++) {
        const auto& a = p.points[i];
        const auto& b = p.points[j];
        // Only an edge with its ends on different sides of y counts, so a horizontal one is
        // skipped and the division never meets zero. In the square from (0,0) to (10,10), the
        // point (5,5) has one crossing to its right, at x = 10: d flips once and the point is
        // inside.
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
            d = !d;
    }
    return d;
}

int dessine(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icone SOURCE.svg SORTIE.h\n");
        return 2;
    }
    std::ifstream entree(argv[1]);
    std::stringstream tout;
    tout << entree.rdbuf();
    const std::string svg = tout.str();
    // A source that could not be opened gives an empty text and stops here as well.
    if (svg.find("viewBox=\"0 0 64 64\"") == std::string::npos) {
        std::fprintf(stderr, "icone: %s: not a 64 x 64 view box\n", argv[1]);
        return 1;
    }
    // The match needs points directly followed by fill, and a colour of six hex digits.
    const std::regex polygone(R"re(<polygon points="([^"]*)" fill="#([0-9a-fA-F]{6})"\s*/>)re");
    std::vector<Polygone> polygones;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), polygone);
         it != std::sregex_iterator(); ++it) {
        Polygone p;
        std::string points = (*it)[1];
        std::replace(points.begin(), points.end(), ',', ' ');
        std::istringstream lu(points);
        // With the commas turned into spaces, numbers are read in pairs until one fails to parse.
        for (double x, y; lu >> x >> y;)
            p.points.push_back({x, y});
        const unsigned long rgb = std::stoul((*it)[2], nullptr, 16);
        // For example ff8000 becomes 255, 128, 0.
        p.couleur = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
        if (p.points.size() >= 3) polygones.push_back(p);
    }
    if (polygones.empty()) {
        std::fprintf(stderr, "icone: %s: no polygon\n", argv[1]);
        return 1;
    }
    std::ofstream sortie(argv[2]);
    sortie << "// Made from packaging/toupie.svg by tools/icone.cpp at build time.\n"
              "#pragma once\n#include <cstdint>\nnamespace toupie {\n"
              "constexpr int COTE_ICONE = "
           << COTE << ";\n// RGBA, row after row.\ninline constexpr std::uint8_t ICONE[] = {\n";
    for (int y = 0; y < COTE; ++y) {
        for (int x = 0; x < COTE; ++x) {
            // Each sample takes the colour of the last polygon over it (SVG's order).
            double somme[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < ECHANTILLONS; ++sy) {
                for (int sx = 0; sx < ECHANTILLONS; ++sx) {
                    // Samples sit at the centres of a 4 x 4 grid: offsets 0.125, 0.375, 0.625 and
                    // 0.875 within the pixel.
                    const double px = x + (sx + 0.5) / ECHANTILLONS,
                                 py = y + (sy + 0.5) / ECHANTILLONS;
                    const Polygone* dessus = nullptr;
                    for (const Polygone& p : polygones)
                        if (dedans(p, px, py)) dessus = &p;
                    if (dessus == nullptr) continue;
                    for (int c = 0; c < 3; ++c)
                        somme[c] += dessus->couleur[static_cast<std::size_t>(c)];
                    somme[3] += 1;
                }
            }
            // Colour is averaged over the covered samples alone, so edges don't darken towards
            // black; coverage goes into alpha. With 8 of 16 samples in one red polygon, the pixel
            // is 255, 0, 0 with alpha 128 (127.5 rounded). With none covered, all four values are
            // 0.
            const double n = somme[3];
            for (int c = 0; c < 3; ++c)
                sortie << (n > 0 ? std::lround(somme[c] / n) : 0) << ',';
            sortie << std::lround(n * 255 / (ECHANTILLONS * ECHANTILLONS)) << ',';
        }
        sortie << '\n';
    }
    sortie << "};\n} // namespace toupie\n";
    return sortie.good() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // A standard exception, such as one from the regex code, becomes a message and exit status 1,
    // the same as for a bad source.
    try {
        return dessine(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "icone: %s\n", e.what());
        return 1;
    }
}
