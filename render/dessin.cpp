#include "render/dessin.h"

#include <cstdint>

#include "geometry/vecteur.h"
#include "render/scan.h"

namespace toupie {

std::int16_t ordre[MAX_POLYGONES];
_3D lumiere = {0.0F, 0.0F, 1.0F};

namespace {

std::int16_t borne(std::int16_t n, std::int16_t max) {
    return n < 0 ? std::int16_t{0} : (n > max ? max : n);
}

// The reader checks the indices; a hand-made object may not have been read.
bool face_valide(const _tri& t, std::int16_t nbsommet) {
    return t.a >= 0 && t.a < nbsommet && t.b >= 0 && t.b < nbsommet && t.c >= 0 && t.c < nbsommet;
}

void points(const _tri& t, _2D poly2D[3]) {
    poly2D[0] = unObjet.sommet[t.a].ecran;
    poly2D[1] = unObjet.sommet[t.b].ecran;
    poly2D[2] = unObjet.sommet[t.c].ecran;
}

unsigned char couleur(double angle) {
    if (!(angle >= 0.0)) return 20; // turned away from the light (or no normal at all)
    // A unit normal gives at most 1 up to rounding, and 235 either way.
    if (angle > 1.0) angle = 1.0;
    return static_cast<unsigned char>(215.0 * angle + 20.0);
}

} // namespace

void dessine_objet() {
    _2D poly2D[3];
    std::int16_t nb = 0;
    const std::int16_t nbsommet = borne(unObjet.nbsommet, MAX_SOMMETS);
    const std::int16_t nbpolygone = borne(unObjet.nbpolygone, MAX_POLYGONES);

    for (std::int16_t face = 0; face < nbpolygone; ++face) {
        _tri& t = unObjet.poly[face];
        if (!face_valide(t, nbsommet)) continue;
        points(t, poly2D);
        // Exact for any 16-bit points: the products need up to 34 bits.
        const std::int64_t xa = poly2D[0].x, ya = poly2D[0].y;
        const std::int64_t xb = poly2D[1].x, yb = poly2D[1].y;
        const std::int64_t xc = poly2D[2].x, yc = poly2D[2].y;
        const auto Znormale = static_cast<float>((ya - yc) * (xb - xa) - (xa - xc) * (yb - ya));
        if (!(Znormale < 0.0F)) continue; // anticlockwise or flat on the screen: not seen

        t.z = static_cast<float>(static_cast<double>(unObjet.sommet[t.a].monde.z) +
                                 static_cast<double>(unObjet.sommet[t.b].monde.z) +
                                 static_cast<double>(unObjet.sommet[t.c].monde.z));
        ordre[nb] = face;
        nb = static_cast<std::int16_t>(nb + 1);
        const double angle = scalaire(t.normale, lumiere);
        t.col = couleur(angle);
    }

    trier_faces(nb);

    for (std::int16_t i = 0; i < nb; ++i) {
        const _tri& t = unObjet.poly[ordre[i]];
        points(t, poly2D);
        dessine_poly(poly2D, t.col);
    }
}

void trier_faces(std::int16_t nb) {
    nb = borne(nb, MAX_POLYGONES);
    std::int16_t position = 0;
    std::int16_t tempval;
    while (position < nb - 1) {
        if (unObjet.poly[ordre[position]].z > unObjet.poly[ordre[position + 1]].z) {
            tempval = ordre[position];
            ordre[position] = ordre[position + 1];
            ordre[position + 1] = tempval;
            position = -1; // start again from the front after every exchange
        }
        position = static_cast<std::int16_t>(position + 1);
    }
}

} // namespace toupie
