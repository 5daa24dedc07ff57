// toupie: pick a model from the menu, see its statistics, watch it spin.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/animation.h"
#include "app/ligne.h"
#include "app/modeles.h"
#include "app/saisie.h"
#include "model/asc.h"
#include "model/objet.h"
#include "platform/console.h"
#include "platform/vga.h"

using namespace toupie;

namespace {

int erreur_de_sortie = 0; // of the first write to stdout that failed

void vide_la_sortie() {
    if (std::fflush(stdout) != 0 && erreur_de_sortie == 0) erreur_de_sortie = errno;
}

// Whether all the output reached stdout (a full disk, say, it did not); if not,
// says so on stderr. stdout stays open for the terminal's restoration at exit:
// closing a copy of it reports what its close would.
bool sortie_ecrite() {
    vide_la_sortie();
    if (erreur_de_sortie == 0 && std::ferror(stdout) != 0) erreur_de_sortie = EIO;
    if (erreur_de_sortie == 0) {
        const int copie = dup(STDOUT_FILENO);
        if (copie >= 0 && close(copie) != 0) erreur_de_sortie = errno;
    }
    if (erreur_de_sortie == 0) return true;
    std::string message = "toupie : erreur d'écriture : ";
    message += std::strerror(erreur_de_sortie);
    message += '\n';
    plateforme::console_ecrit(stderr, message); // the terminal may be the one that takes nothing
    return false;
}

[[noreturn]] void fin_de_l_entree() {
    if (isatty(STDOUT_FILENO)) std::fputc('\n', stdout); // off the prompt's line
    vide_la_sortie();
    std::fputs("toupie : fin de l'entrée avant le choix d'un objet\n", stderr);
    sortie_ecrite();
    std::exit(EXIT_FAILURE);
}

// The menu until an answer from 1 to 6; its file's name.
const char* choisit_au_menu(std::int16_t& choix) {
    tampon_de_ligne(stdin);
    bool premier_passage = true;
    do {
        mode_video(MODE_TEXTE);
        if (!premier_passage) jette_reste(stdin); // what followed the previous answer
        premier_passage = false;
        std::fputs("Veuillez choisir un objet:\n\n", stdout);
        std::fputs("1- Cube\n2- Tore\n3- Cylindre\n4- Teapot\n5- Sphere\n6- Spindle\n\n", stdout);
        std::fputs("Choix ->", stdout);
        vide_la_sortie();
        // Only `choix` counts: a read that stores nothing leaves it as it was.
        if (lit_entier(stdin, &choix) == Saisie::fin) fin_de_l_entree();
    } while (choix <= 0 || choix > 6);
    return nom_objet(choix);
}

// The file named on the command line, read as the menu's choice is; but a
// mesh with nothing to draw is refused, for the user chose it.
void charge_fichier(const char* nom) {
    loadASC(nom);
    if (const char* manque = manque_a_l_objet()) {
        std::fprintf(stderr, "%s : %s, rien à dessiner\n", nom, manque);
        std::exit(-2);
    }
}

} // namespace

int main(int argc, char** argv) {
    const char* fichier = nullptr;
    if (const int statut = lit_ligne(argc, argv, fichier); statut >= 0) return statut;
    plateforme::ordre_afficheurs = plateforme::afficheurs_du_programme;

    std::int16_t angle = 0;
    std::int16_t choix = 0;

    const char* nom = fichier;
    if (fichier != nullptr) {
        charge_fichier(fichier);
        mode_video(MODE_TEXTE); // the screen the menu's statistics have
    } else {
        nom = choisit_au_menu(choix);
        loadASC(chemin_modele(nom).c_str());
    }

    std::printf("\nNom de l'objet     :  %s\n", nom);
    std::printf("Nombre de sommet   :  %i\n", unObjet.nbsommet);
    std::printf("Nombre de polygone :  %i\n", unObjet.nbpolygone);
    std::fputs("\n\nAppuyez sur <retour>\n", stdout);
    vide_la_sortie();
    plateforme::prepare_afficheurs(); // while the statistics are read
    getch();                          // any key, read past stdin's buffer

    animation(angle);

    // Within the bound of every write of the end: a terminal that takes nothing is not waited for.
    errno = 0;
    if (!plateforme::console_ecrit(stdout,
                                   "toupie\ntoupie@example.org\nhttps://example.org/toupie") &&
        erreur_de_sortie == 0)
        erreur_de_sortie = errno != 0 ? errno : EAGAIN; // a write's own error, or the bound
    return sortie_ecrite() ? EXIT_SUCCESS : EXIT_FAILURE;
}
