// Arbitrary bytes as a model file; when the reader accepts them, whole frames
// at a spread of angles through transformation, normals and drawing into
// virtuel. The sanitizers watch every write; the picture must hold only the
// clear colour and face colours.
#include <cstdio>
#include <cstdlib>

#include "app/image.h"
#include "fuzz/cibles.h"
#include "geometry/vecteur.h"
#include "render/dessin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille) {
    using namespace toupie;
    static const bool pret = [] {
        prepare_image();
        return true;
    }();
    (void)pret;

    char message[cible::TAILLE_MESSAGE];
    const Lecture lecture = cible::lit_octets(octets, taille, message, sizeof message);
    if (lecture != Lecture::ok) return 0;
    // A face naming a vertex outside the object may read memory that the
    // sanitizer cannot tell from the object's own: check the indices first.
    if (const char* faute = cible::lecture_incoherente(lecture, message, sizeof message)) {
        std::fprintf(stderr, "fuzz_image: %s\n", faute);
        std::abort();
    }

    std::int16_t angles[9];
    const std::size_t n = cible::angles(octets, taille, angles);
    for (std::size_t i = 0; i < n; ++i) {
        compose_image(angles[i]);
        if (const char* faute = cible::image_incoherente()) {
            std::fprintf(stderr, "fuzz_image: angle %d: %s\n", angles[i], faute);
            std::abort();
        }
    }
    return 0;
}
