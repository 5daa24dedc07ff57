// Replays every file of fuzz/regressions (the fuzzers' findings) and of the
// seed corpus through the whole drawing path, as the image fuzzer does: each
// accepted model is drawn at the fuzzer's spread of angles, and the picture
// holds nothing but the clear colour and face colours. The sanitizer build
// watches every read and write on the way.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/image.h"
#include "fuzz/cibles.h"
#include "geometry/vecteur.h"
#include "render/dessin.h"
#include "tests/support/rejeu.h"

namespace toupie {
namespace {

using test::contenu;
using test::fichiers_rejeu;

TEST(RegressionsImage, ChaqueModeleAccepteSeDessineDansLImage) {
    prepare_image();
    const auto liste = fichiers_rejeu();
    ASSERT_FALSE(liste.empty());
    int dessines = 0;
    for (const auto& chemin : liste) {
        SCOPED_TRACE(chemin.string());
        const auto octets = contenu(chemin);
        char message[cible::TAILLE_MESSAGE];
        const Lecture lecture =
            cible::lit_octets(octets.data(), octets.size(), message, sizeof message);
        if (lecture != Lecture::ok) continue;
        const char* mauvais = cible::lecture_incoherente(lecture, message, sizeof message);
        ASSERT_EQ(mauvais, nullptr) << mauvais; // no drawing from an unsound object
        ++dessines;
        std::int16_t angles[9];
        const std::size_t n = cible::angles(octets.data(), octets.size(), angles);
        for (std::size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(angles[i]);
            compose_image(angles[i]);
            const char* faute = cible::image_incoherente();
            EXPECT_EQ(faute, nullptr) << faute;
        }
    }
    // The seed models of the image fuzzer are valid files: they must be drawn.
    EXPECT_GT(dessines, 0);
}

} // namespace
} // namespace toupie
