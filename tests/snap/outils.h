// What the tests of toupie-snap share: running the program, a small model, and
// the PNG and GIF files read back with libpng and giflib.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/terminal.h"

namespace toupie::test {

struct Resultat {
    int statut = -1; // exit status, or -1 if it did not exit
    int signal = 0;  // the signal that ended it, if one did
    std::string sortie, erreurs;
};

// Runs toupie-snap in `d` with `args`, stdout and stderr kept apart, stdin empty;
// stdout goes to `sortie` if one is given. `dans_l_enfant` runs just before the exec.
Resultat snap(const std::vector<std::string>& args, const Dossier& d,
              const std::string& sortie = "", const std::function<void()>& dans_l_enfant = {});

// The names in a folder, the test's own .stdout and .stderr aside.
std::set<std::string> noms_dans(const std::string& dossier);

bool est_png(const std::string& chemin);
bool est_gif(const std::string& chemin);

// Four faces, well inside the picture at every angle.
extern const char TETRAEDRE[];

struct Png {
    bool lu = false; // an 8-bit palette PNG, read whole
    png_uint_32 largeur = 0, hauteur = 0;
    int profondeur = 0, type = 0, entrees = 0;
    std::array<png_color, 256> palette{};
    std::vector<png_byte> alpha;                    // tRNS, when there is one
    std::pair<png_uint_32, png_uint_32> phys{0, 0}; // pixels a unit across and down, if told
    std::vector<unsigned char> index;
};

// Plain libpng, so that the indices and the palette are seen as stored.
Png lit_png(const std::string& chemin);
Png lit_png_memoire(const std::string& octets);

// Reads `chemin` with the viewer's reader and prepares the frames.
bool charge(const std::string& chemin);

// The frame at `angle` composed here, 320 x 200 indices.
std::vector<unsigned char> image_ici(std::int16_t angle);

// A GIF as a viewer shows it: each frame's picture once drawn over what the
// former one left (its disposal applied), -1 where nothing is drawn.
struct Gif {
    bool lu = false;
    int largeur = 0, hauteur = 0;
    std::vector<int> delais;        // in hundredths
    std::vector<int> transparentes; // each frame's transparent index, or -1
    std::vector<std::vector<int>> vues;
    int entrees = 0;
    std::array<png_color, 256> palette{};
};
Gif lit_gif(const std::string& chemin);

} // namespace toupie::test
