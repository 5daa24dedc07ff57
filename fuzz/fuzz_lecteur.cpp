// Arbitrary bytes as a model file: the reader accepts them into an object
// that respects its capacities and indices, or refuses them with a message.
#include <cstdio>
#include <cstdlib>

#include "fuzz/cibles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille) {
    using namespace toupie;
    char message[cible::TAILLE_MESSAGE];
    std::memset(message, 'x', sizeof message); // no NUL unless the reader writes one
    const Lecture lecture = cible::lit_octets(octets, taille, message, sizeof message);
    if (const char* faute = cible::lecture_incoherente(lecture, message, sizeof message)) {
        std::fprintf(stderr, "fuzz_lecteur: %s\n", faute);
        std::abort();
    }
    return 0;
}
