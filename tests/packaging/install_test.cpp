// The installed viewer started as its desktop entry starts it: the program of
// Exec, in the folder of Path, in a terminal. The installed tree is under
// TOUPIE_RACINE (a DESTDIR, or an unpacked package), installed for the prefix
// TOUPIE_PREFIXE; install_test.sh sets both.
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/coquille.h"
#include "tests/support/ecran_x.h"
#include "tests/support/terminal.h"

using namespace toupie::test;

namespace {

struct Installation {
    std::string racine, prefixe;
};

Installation installation() {
    const char* r = std::getenv("TOUPIE_RACINE");
    const char* p = std::getenv("TOUPIE_PREFIXE");
    return {r != nullptr ? r : "", p != nullptr ? p : ""};
}

// The value of `cle` in the [Desktop Entry] group.
std::string valeur(const std::string& entree, const std::string& cle) {
    std::istringstream lignes(entree);
    std::string l;
    bool groupe = false;
    while (std::getline(lignes, l)) {
        if (!l.empty() && l[0] == '[')
            groupe = l == "[Desktop Entry]";
        else if (groupe && l.rfind(cle + "=", 0) == 0)
            return l.substr(cle.size() + 1);
    }
    return "";
}

// The counts that the file's object headers announce, all objects together.
std::pair<int, int> annonces(const std::string& modele) {
    static const std::regex entete(R"(Tri-mesh, Vertices: *(\d+) +Faces: *(\d+))");
    const std::string texte = lit_fichier(modele);
    int sommets = 0, faces = 0;
    for (auto it = std::sregex_iterator(texte.begin(), texte.end(), entete);
         it != std::sregex_iterator(); ++it) {
        sommets += std::stoi((*it)[1]);
        faces += std::stoi((*it)[2]);
    }
    return {sommets, faces};
}

class Installe : public ::testing::Test {
  protected:
    void SetUp() override {
        inst = installation();
        ASSERT_FALSE(inst.racine.empty() || inst.prefixe.empty())
            << "TOUPIE_RACINE and TOUPIE_PREFIXE name the installed tree (see install_test.sh)";
        const std::string entree =
            lit_fichier(inst.racine + inst.prefixe + "/share/applications/toupie.desktop");
        exec = valeur(entree, "Exec");
        dossier = valeur(entree, "Path");
        ASSERT_EQ(valeur(entree, "Terminal"), "true");
        ASSERT_EQ(exec, inst.prefixe + "/lib/toupie/toupie-bureau");
        ASSERT_EQ(valeur(entree, "TryExec"), inst.prefixe + "/bin/toupie");
        ASSERT_EQ(dossier, inst.prefixe + "/share/toupie/models");
    }

    // The desktop entry's command, where the tree really is.
    Lancement lancement() const {
        Lancement l;
        l.argv = {inst.racine + exec};
        l.dossier = inst.racine + dossier;
        return l;
    }

    Installation inst;
    std::string exec, dossier;
};

// Each model of the menu, read by the installed program from the installed
// folder; a cursor key at the statistics screen ends the run before the first
// picture, the rest of its codes still waiting.
TEST_F(Installe, LesSixModelesJusquAuxStatistiques) {
    const char* const noms[] = {"cube.asc",   "torus.asc",  "cylindre.asc",
                                "teapot.asc", "sphere.asc", "spindle.asc"};
    for (int choix = 1; choix <= 6; ++choix) {
        SCOPED_TRACE(noms[choix - 1]);
        const auto [sommets, faces] = annonces(inst.racine + dossier + "/" + noms[choix - 1]);
        ASSERT_GT(sommets, 0);
        Terminal t(lancement());
        ASSERT_TRUE(t.attend_texte("Choix ->"));
        t.envoie(std::to_string(choix) + "\n");
        ASSERT_TRUE(t.attend_texte("Appuyez sur <retour>"));
        const std::string ecran = t.ecran();
        EXPECT_NE(ecran.find(std::string("Nom de l'objet     :  ") + noms[choix - 1]),
                  std::string::npos)
            << ecran;
        EXPECT_NE(ecran.find("Nombre de sommet   :  " + std::to_string(sommets) + "\n"),
                  std::string::npos)
            << ecran;
        EXPECT_NE(ecran.find("Nombre de polygone :  " + std::to_string(faces) + "\n"),
                  std::string::npos)
            << ecran;
        t.envoie("\x1b[A");
        const auto st = t.fin();
        ASSERT_TRUE(st);
        EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
    }
}

// The whole run: menu, statistics, the picture in the terminal, a key, the sign-off.
TEST_F(Installe, UneAnimationJusquAUneTouche) {
    Terminal t(lancement());
    ASSERT_TRUE(t.attend_texte("Choix ->"));
    t.envoie("4\n");
    ASSERT_TRUE(t.attend_texte("Appuyez sur <retour>"));
    t.envoie("x");
    ASSERT_TRUE(t.attend([&] {
        return t.ecran_alternatif() && t.sortie().find("\xE2\x96\x80") != std::string::npos;
    }));
    t.envoie("q");
    const auto st = t.fin();
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
    EXPECT_FALSE(t.ecran_alternatif());
    EXPECT_EQ(t.ecran(), "toupie\ntoupie@example.org\nhttps://example.org/toupie");
}

// A run that fails (the input ended at the menu): the terminal that the
// desktop opened stays until a key, its message on screen, then closes with the
// program's status and the terminal's settings as they were.
TEST_F(Installe, UnEchecAttendUneTouche) {
    const termios neufs = reglages_neufs();
    Terminal t(lancement());
    ASSERT_TRUE(t.attend_texte("Choix ->"));
    t.envoie("\x04"); // end of input
    ASSERT_TRUE(t.attend_texte("Appuyez sur une touche pour fermer.]"));
    EXPECT_NE(t.ecran().find("toupie : fin de l'entrée avant le choix d'un objet"),
              std::string::npos)
        << t.ecran();
    t.lit_pendant(300ms);
    EXPECT_FALSE(t.fin(0ms)) << "closed without a key";
    t.envoie("x");
    const auto st = t.fin();
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 1) << *st;
    EXPECT_TRUE(Terminal::memes_reglages(t.reglages(), neufs));
}

// Started in any other folder, the installed program reads the chosen file
// from the installed models folder, found from where it is.
TEST_F(Installe, AilleursLesModelesInstalles) {
    const auto [sommets, faces] = annonces(inst.racine + dossier + "/teapot.asc");
    Dossier vide;
    Lancement l = lancement();
    l.dossier = vide.chemin();
    Terminal t(l);
    ASSERT_TRUE(t.attend_texte("Choix ->"));
    t.envoie("4\n");
    ASSERT_TRUE(t.attend_texte("Appuyez sur <retour>"));
    EXPECT_NE(t.ecran().find("Nom de l'objet     :  teapot.asc\nNombre de sommet   :  " +
                             std::to_string(sommets) +
                             "\nNombre de polygone :  " + std::to_string(faces) + "\n"),
              std::string::npos)
        << t.ecran();
    t.envoie("\x1b[A");
    const auto st = t.fin();
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
}

// With a display, the window of the installed module: loaded from the tree
// the program is in, with SDL.
TEST_F(Installe, UneFenetreDuModuleInstalle) {
    const ServeurX serveur("1024x768");
    if (serveur.display.empty()) GTEST_SKIP() << "no Xvfb here";
    Lancement l = lancement();
    l.env["DISPLAY"] = serveur.display;
    Terminal t(l);
    ASSERT_TRUE(t.attend_texte("Choix ->"));
    t.envoie("1\n");
    ASSERT_TRUE(t.attend_texte("Appuyez sur <retour>"));
    t.envoie("x");
    // The viewer is the child of the desktop entry's script.
    const auto cartes = [&] {
        const std::string enfants = lit_fichier("/proc/" + std::to_string(t.pid()) + "/task/" +
                                                std::to_string(t.pid()) + "/children");
        const std::string pid = enfants.substr(0, enfants.find(' '));
        return "/proc/" + (pid.empty() ? std::to_string(t.pid()) : pid) + "/maps";
    };
    const std::string module = inst.racine + inst.prefixe + "/lib/toupie/fenetre.so";
    // The module is mapped before the libraries it needs: both waited for.
    EXPECT_TRUE(t.attend([&] {
        const std::string c = lit_fichier(cartes());
        return c.find(module) != std::string::npos && c.find("libSDL2") != std::string::npos;
    })) << lit_fichier(cartes());
    t.lit_pendant(200ms);
    EXPECT_FALSE(t.ecran_alternatif()); // the picture is not the terminal's
    t.envoie("q");
    const auto st = t.fin();
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << *st;
}

} // namespace
