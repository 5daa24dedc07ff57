/*
 * Lists the regular files lying directly in three folders under TOUPIE_FUZZ_DIR, and loads a file
 * whole as bytes.
 */
#include "tests/support/rejeu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace toupie::test {

std::vector<std::filesystem::path> fichiers_rejeu() {
    std::vector<std::filesystem::path> tous;
    for (const char* dossier : {"regressions", "corpus/lecteur", "corpus/image"}) {
        const std::filesystem::path d = std::filesystem::path(TOUPIE_FUZZ_DIR) / dossier;
        // A missing folder fails the calling test but the others are still listed; without the
        // continue, directory_iterator would throw.
        EXPECT_TRUE(std::filesystem::is_directory(d)) << d;
        if (!std::filesystem::is_directory(d)) continue;
        for (const auto& e : std::filesystem::directory_iterator(d)) {
            if (e.is_regular_file()) tous.push_back(e.path());
        }
    }
    // directory_iterator gives no fixed order.
    std::sort(tous.begin(), tous.end());
    return tous;
}

std::vector<std::uint8_t> contenu(const std::filesystem::path& chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(flux), std::istreambuf_iterator<char>()};
}

} // namespace toupie::test
