// The files that the fuzzers' findings and seeds leave for the normal suite.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace toupie::test {

// Every file of fuzz/regressions and of the seed corpus, sorted.
std::vector<std::filesystem::path> fichiers_rejeu();

std::vector<std::uint8_t> contenu(const std::filesystem::path& chemin);

} // namespace toupie::test
