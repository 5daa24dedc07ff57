// Replays every file of fuzz/regressions (the fuzzers' findings) and of the
// seed corpus through the reader: an accepted file gives an object within its
// capacities whose faces name its own vertices; a refused one, a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/cibles.h"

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

TEST(RegressionsLecteur, ChaqueFichierDonneUnObjetSainOuUnRefus) {
    const auto liste = fichiers();
    ASSERT_FALSE(liste.empty());
    for (const auto& chemin : liste) {
        SCOPED_TRACE(chemin.string());
        const auto octets = contenu(chemin);
        std::vector<char> message(cible::taille_message(octets.data(), octets.size()), 'x');
        const Lecture lecture =
            cible::lit_octets(octets.data(), octets.size(), message.data(), message.size());
        const char* faute = cible::lecture_incoherente(lecture, message.data(), message.size());
        EXPECT_EQ(faute, nullptr) << faute;
    }
}

} // namespace
} // namespace toupie
