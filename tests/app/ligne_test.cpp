// The viewer given a model file, --help or --version on its command line;
// with no argument it is the menu's program, tested elsewhere.
#include <sys/wait.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/outils.h"
#include "tests/support/coquille.h"
#include "tests/support/terminal.h"

using namespace toupie::test;

namespace {

const std::string TETRAEDRE = "Named object: \"t\"\n"
                              "Vertex 0: X:-20 Y:-20 Z:-20\n"
                              "Vertex 1: X:20 Y:-20 Z:-20\n"
                              "Vertex 2: X:0 Y:20 Z:-20\n"
                              "Vertex 3: X:0 Y:0 Z:20\n"
                              "Vertex 4: X:0 Y:0 Z:0\n"
                              "Face 0: A:0 B:2 C:1 AB:1\n"
                              "Face 1: A:0 B:1 C:3 AB:1\n"
                              "Face 2: A:1 B:2 C:3 AB:1\n"
                              "Face 3: A:2 B:0 C:3 AB:1\n";

std::string sommets(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "Vertex " + std::to_string(i) + ": X:1 Y:2 Z:3\n";
    return s;
}

// In a terminal: no menu, the statistics of the file under its name as given
// (not one of the six, which lie beside it), the animation, the sign-off.
TEST(Ligne, FichierDuModeleALaPlaceDuMenu) {
    Dossier d;
    ecrit_modeles(d);
    d.ecrit("Mon modele.ASC", TETRAEDRE);
    const termios neufs = reglages_neufs();
    Lancement l = lance_toupie(d);
    l.argv.push_back("./Mon modele.ASC");
    Terminal t(l);
    ASSERT_TRUE(t.attend_texte("Appuyez sur <retour>"));
    EXPECT_EQ(t.ecran(), "\nNom de l'objet     :  ./Mon modele.ASC\n"
                         "Nombre de sommet   :  5\n"
                         "Nombre de polygone :  4\n\n\nAppuyez sur <retour>");
    EXPECT_EQ(t.sortie().find("Choix ->"), std::string::npos);
    t.envoie("x");
    ASSERT_TRUE(t.attend([&] {
        return t.ecran_alternatif() && t.sortie().find("\xE2\x96\x80") != std::string::npos;
    }));
    t.envoie("q");
    const auto st = t.fin();
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
    EXPECT_EQ(t.ecran(), SIGNATURE);
    EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
    EXPECT_FALSE(t.ecran_alternatif());
}

// What the command line says without a terminal: the help and the version
// as GNU programs give them, and each refusal with its status and message,
// before any menu.
TEST(Ligne, AideVersionEtRefus) {
    Dossier d;
    ecrit_modeles(d);
    d.ecrit("vide.asc", "");
    d.ecrit("sans-face.asc", sommets(3));
    d.ecrit("grand.asc", sommets(561));
    struct Cas {
        std::vector<std::string> args;
        int statut;
        std::string sortie;  // a regular expression over all of stdout
        std::string erreurs; // and of stderr
    };
    const Cas table[] = {
        {{"--help"},
         0,
         "Usage : toupie \\[FICHIER\\.asc\\]\n(.*\n)*  -h, --help .*\n      --version .*\n(.*\n)*"
         "Signalez les anomalies à <toupie@example\\.org>\\.\n"
         "Page d'accueil de toupie : <https://example\\.org/toupie>\\.\n",
         ""},
        {{"cube.asc", "-h"}, 0, "Usage : toupie (.*\n)+", ""},
        {{"--version"},
         0,
         "toupie [0-9]+\\.[0-9]+\\.[0-9]+\nCopyright \\(C\\) 2026 the toupie authors\\.\n"
         "Licence MIT[^\n]*\n(.*\n)*",
         ""},
        {{"-x"}, 2, "", "toupie : option inconnue : -x\nEssayez « toupie --help »\\.\n"},
        {{"--vite", "cube.asc"}, 2, "", "toupie : option inconnue : --vite\n.*\n"},
        {{"cube.asc", "torus.asc"},
         2,
         "",
         "toupie : un seul fichier modèle à la fois : en trop, torus\\.asc\n.*\n"},
        {{"vide.asc"}, 254, "", "vide\\.asc : aucun sommet, rien à dessiner\n"},
        {{"sans-face.asc"}, 254, "", "sans-face\\.asc : aucune face, rien à dessiner\n"},
        {{"grand.asc"}, 254, "", "grand\\.asc : 561 sommets, 75 au plus\n"},
        {{"CUBE.ASC"},
         254,
         "",
         "Impossible d'ouvrir le fichier en lecture: No such file or directory\n"},
        {{"--", "--help"},
         254,
         "",
         "Impossible d'ouvrir le fichier en lecture: No such file or directory\n"},
    };
    for (const Cas& c : table) {
        SCOPED_TRACE(c.args[0]);
        const Resultat r = lance_avec_tubes(d.chemin(), "", TOUPIE_BIN, c.args);
        ASSERT_TRUE(WIFEXITED(r.statut)) << r.statut;
        EXPECT_EQ(WEXITSTATUS(r.statut), c.statut) << r.erreurs;
        EXPECT_TRUE(std::regex_match(r.sortie, std::regex(c.sortie))) << r.sortie;
        EXPECT_TRUE(std::regex_match(r.erreurs, std::regex(c.erreurs))) << r.erreurs;
    }
}

} // namespace
