// The entry of the window module (fenetre.so), the one symbol it exports:
// what the program finds with dlsym (chargeur_fenetre.cpp).
#include "platform/fenetre/fenetre.h"

extern "C" __attribute__((visibility("default"))) const toupie::plateforme::Afficheur*
toupie_afficheur_fenetre() {
    toupie::plateforme::fenetre_prepare(); // the display asked while the statistics are read
    return &toupie::plateforme::afficheur_fenetre;
}
