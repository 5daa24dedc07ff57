#include "app/image.h"

#include "geometry/matrice.h"
#include "geometry/transforme.h"
#include "geometry/vecteur.h"
#include "render/dessin.h"
#include "render/tampon.h"

namespace toupie {

void prepare_image() {
    preparepal();
    precalc();
    normalise(&lumiere);
}

void matrice_image(std::int16_t angle) {
    // Scaled first, then turned by the same angle about the three axes, then
    // moved 100 units away from the viewer.
    ident_matrice(matrice);
    echelle(matrice, 1, 1, 1);
    rotation(matrice, angle, angle, angle);
    translation(matrice, 0, 0, -100);
}

void compose_image(std::int16_t angle) {
    efface_virtuel();
    matrice_image(angle);
    transformation(matrice);
    calcnormal();
    dessine_objet();
}

} // namespace toupie
