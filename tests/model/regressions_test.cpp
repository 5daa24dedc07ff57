// Replays every file of fuzz/regressions (the fuzzers' findings) and of the
// seed corpus through the reader: an accepted file gives an object within its
// capacities whose faces name its own vertices; a refused one, a message.
#include <gtest/gtest.h>

#include <vector>

#include "fuzz/cibles.h"
#include "tests/support/rejeu.h"

namespace toupie {
namespace {

using test::contenu;
using test::fichiers_rejeu;

TEST(RegressionsLecteur, ChaqueFichierDonneUnObjetSainOuUnRefus) {
    const auto liste = fichiers_rejeu();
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
