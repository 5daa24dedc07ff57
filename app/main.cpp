// toupie: pick a model from the menu, see its statistics, watch it spin.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/animation.h"
#include "app/menu.h"
#include "model/asc.h"
#include "model/objet.h"
#include "platform/sorties.h"
#include "platform/vga.h"

using namespace toupie;

namespace {

[[noreturn]] void fin_de_l_entree() {
    if (isatty(STDOUT_FILENO)) std::fputc('\n', stdout); // off the prompt's line
    std::fflush(stdout);
    std::fputs("toupie : fin de l'entrée avant le choix d'un objet\n", stderr);
    std::exit(EXIT_FAILURE);
}

} // namespace

int main() {
    plateforme::ordre_sorties = plateforme::sorties_du_programme;

    std::int16_t angle = 0;
    std::int16_t choix = 0;

    tampon_de_ligne(stdin);
    bool premier_passage = true;
    do {
        mode_video(MODE_TEXTE);
        if (!premier_passage) jette_reste(stdin); // what followed the previous answer
        premier_passage = false;
        std::fputs("Veuillez choisir un objet:\n\n", stdout);
        std::fputs("1- Cube\n2- Tore\n3- Cylindre\n4- Teapot\n5- Sphere\n6- Spindle\n\n", stdout);
        std::fputs("Choix ->", stdout);
        std::fflush(stdout);
        // Only `choix` counts: a read that stores nothing leaves it as it was.
        if (lit_entier(stdin, &choix) == Saisie::fin) fin_de_l_entree();
    } while (choix <= 0 || choix > 6);

    const char* nom = nom_objet(choix);
    loadASC(nom);

    std::printf("\nNom de l'objet     :  %s\n", nom);
    std::printf("Nombre de sommet   :  %i\n", unObjet.nbsommet);
    std::printf("Nombre de polygone :  %i\n", unObjet.nbpolygone);
    std::fputs("\n\nAppuyez sur <retour>\n", stdout);
    std::fflush(stdout);
    getch(); // any key, read past stdin's buffer

    animation(angle);

    std::fputs("toupie\ntoupie@example.org\nhttps://example.org/toupie", stdout);
    std::fflush(stdout);
    return 0;
}
