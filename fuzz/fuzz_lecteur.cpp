// Arbitrary bytes as a model file: the reader accepts them into an object
// that respects its capacities and indices, or refuses them with a message.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/cibles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille) {
    using namespace toupie;
    // Exactly the size given to the reader, so that the sanitizer sees a write past it.
    std::vector<char> message(cible::taille_message(octets, taille), 'x');
    const Lecture lecture = cible::lit_octets(octets, taille, message.data(), message.size());
    if (const char* faute = cible::lecture_incoherente(lecture, message.data(), message.size())) {
        std::fprintf(stderr, "fuzz_lecteur: %s\n", faute);
        std::abort();
    }
    return 0;
}
