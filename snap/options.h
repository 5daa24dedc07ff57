// The command line of toupie-snap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "snap/images.h"

namespace toupie {

constexpr int SNAP_STATUT_ECHEC = 1;
constexpr int SNAP_STATUT_USAGE = 2;
constexpr int SNAP_IMAGES_MAX = 3600; // of a range of angles: ten turns at one degree
constexpr int SNAP_RYTHME_MAX = 50;   // pictures a second: browsers slow down shorter delays

// What is written: PNG pictures, a GIF, an animated PNG or a video.
enum class Genre { png, gif, apng, y4m };

struct Options {
    const char* modele = nullptr;
    const char* png = nullptr;
    const char* gif = nullptr;
    const char* apng = nullptr;
    const char* y4m = nullptr;
    const char* taille = nullptr; // --size
    const char* angle = nullptr;
    const char* serie = nullptr; // --angles
    const char* echelle = nullptr;
    const char* forme = nullptr;
    const char* rythme = nullptr;
    bool ajuste = false; // --fit

    // What they mean once read.
    Genre genre = Genre::png;
    const char* image = nullptr;      // the one of png, gif, apng, y4m given
    std::vector<std::int16_t> angles; // of the frames, each brought into 0..359
    std::vector<std::string> images;  // the PNG files, one per angle
    Format format;
    int centiemes = SNAP_GIF_CENTIEMES; // of a second, each GIF frame
    std::string rythme_garde; // when the GIF cannot keep the pace asked for: what it keeps
};

// One option as the help and the manual tell of it.
struct OptionSnap {
    const char* nom;    // without its --
    const char* valeur; // its value's name, nullptr for none
    int court;          // its one-letter form, 0 for none
    int code;           // getopt's
    const char* aide;   // its explanation, lines ended by \n (the last one not)
};
// All of them, in the help's order.
std::vector<OptionSnap> options_snap();

// Reads the command line into `o`. Returns -1 when it is good, otherwise the
// exit status, the help, the version or the message written.
int lit_options(int argc, char** argv, Options& o);

// "img-007.png" for frame 7 of "img.png": the number before the extension,
// with as many digits as the last one needs, at least 3.
std::string nom_numerote(const std::string& nom, std::size_t k, std::size_t nombre);

} // namespace toupie
