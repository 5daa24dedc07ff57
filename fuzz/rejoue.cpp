// The plain replay program of a harness: runs it once on every file named on
// the command line (a folder stands for the files in it), without the fuzzer,
// so that a finding reproduces under the sanitizers alone or in a debugger.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille);

namespace {

bool rejoue(const std::filesystem::path& chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    if (!flux) {
        std::fprintf(stderr, "rejoue: impossible de lire %s\n", chemin.c_str());
        return false;
    }
    const std::vector<char> contenu((std::istreambuf_iterator<char>(flux)),
                                    std::istreambuf_iterator<char>());
    std::fprintf(stderr, "rejoue: %s (%zu octets)\n", chemin.c_str(), contenu.size());
    // One byte more than the file, so that an empty file still has an address.
    std::vector<std::uint8_t> octets(contenu.size() + 1, 0);
    std::copy(contenu.begin(), contenu.end(), octets.begin());
    LLVMFuzzerTestOneInput(octets.data(), contenu.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s fichier|dossier...\n", argv[0]);
        return 2;
    }
    int lus = 0;
    bool tous = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path chemin = argv[i];
        std::error_code erreur;
        if (std::filesystem::is_directory(chemin, erreur)) {
            std::vector<std::filesystem::path> fichiers;
            for (const auto& entree : std::filesystem::directory_iterator(chemin, erreur)) {
                if (entree.is_regular_file()) fichiers.push_back(entree.path());
            }
            std::sort(fichiers.begin(), fichiers.end());
            for (const auto& f : fichiers) {
                tous = rejoue(f) && tous;
                ++lus;
            }
        } else {
            tous = rejoue(chemin) && tous;
            ++lus;
        }
    }
    std::fprintf(stderr, "rejoue: %d fichier(s), aucune faute\n", lus);
    return tous ? 0 : 1;
}
