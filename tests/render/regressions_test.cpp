// Replays every file of fuzz/regressions (the fuzzers' findings) and of the
// seed corpus through the whole drawing path, as the image fuzzer does: each
// accepted model is drawn at the fuzzer's spread of angles, and the picture
// holds nothing but the clear colour and face colours. The sanitizer build
// watches every read and write on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/cibles.h"
#include "geometry/matrice.h"
#include "geometry/transforme.h"
#include "geometry/vecteur.h"
#include "render/dessin.h"

namespace toupie {
namespace {

std::vector<std::filesystem::path> fichiers() {
    std::vector<std::filesystem::path> tous;
    for (const char* dossier : {"regressions", "corpus/lecteur", "corpus/image"}) {
        const std::filesystem::path d = std::filesystem::path(TOUPIE_FUZZ_DIR) / dossier;
        EXPECT_TRUE(std::filesystem::is_directory(d)) << d;
        if (!std::filesystem::is_directory(d)) continue;
        for (const auto& e : std::filesystem::directory_iterator(d)) {
            if (e.is_regular_file()) tous.push_back(e.path());
        }
    }
    std::sort(tous.begin(), tous.end());
    return tous;
}

std::vector<std::uint8_t> contenu(const std::filesystem::path& chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(flux), std::istreambuf_iterator<char>()};
}

// One frame of the animation loop (the steps of compose_image, which lives in
// the application library).
void compose(std::int16_t angle) {
    efface_virtuel();
    ident_matrice(matrice);
    echelle(matrice, 1.0F, 1.0F, 1.0F);
    rotation(matrice, angle, angle, angle);
    translation(matrice, 0.0F, 0.0F, -100.0F);
    transformation(matrice);
    calcnormal();
    dessine_objet();
}

TEST(RegressionsImage, ChaqueModeleAccepteSeDessineDansLImage) {
    precalc();
    normalise(&lumiere);
    const auto liste = fichiers();
    ASSERT_FALSE(liste.empty());
    int dessines = 0;
    for (const auto& chemin : liste) {
        SCOPED_TRACE(chemin.string());
        const auto octets = contenu(chemin);
        char message[cible::TAILLE_MESSAGE];
        const Lecture lecture = cible::lit_octets(octets.data(), octets.size(), message, sizeof message);
        if (lecture != Lecture::ok) continue;
        const char* mauvais = cible::lecture_incoherente(lecture, message, sizeof message);
        ASSERT_EQ(mauvais, nullptr) << mauvais; // no drawing from an unsound object
        ++dessines;
        std::int16_t angles[9];
        const std::size_t n = cible::angles(octets.data(), octets.size(), angles);
        for (std::size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(angles[i]);
            compose(angles[i]);
            const char* faute = cible::image_incoherente();
            EXPECT_EQ(faute, nullptr) << faute;
        }
    }
    // The seed models of the image fuzzer are valid files: they must be drawn.
    EXPECT_GT(dessines, 0);
}

} // namespace
} // namespace toupie
