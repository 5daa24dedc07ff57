#include "geometry/transforme.h"

#include <cmath>
#include <cstdint>

#include "geometry/vecteur.h"

namespace toupie {

namespace {

constexpr float facteur = 250.0f; // projection factor
constexpr float centre_x = 160.0f;
constexpr float centre_y = 100.0f;

// Truncates a projected value toward zero into 16 bits. A point beyond the
// 16-bit range (or at infinity, monde.z == 0) stays on its side, saturated,
// rather than folding onto the other side of the screen; 0/0 (a point at the
// viewer) has no direction and is put at the screen centre of that axis.
std::int16_t vers_ecran(double valeur, float centre) {
    if (std::isnan(valeur)) {
        return static_cast<std::int16_t>(centre);
    }
    if (valeur >= 32767.0) {
        return 32767;
    }
    if (valeur <= -32768.0) {
        return -32768;
    }
    return static_cast<std::int16_t>(valeur); // in range: truncation toward zero
}

} // namespace

void transformation(float m[4][4]) {
    for (std::int16_t v = 0; v < unObjet.nbsommet; ++v) {
        _sommet* sommet = &unObjet.sommet[v];
        const double x = sommet->local.x;
        const double y = sommet->local.y;
        const double z = sommet->local.z;
        // Column 3 is never read: there is no division by a fourth coordinate.
        sommet->monde.x = static_cast<float>(
            ((x * static_cast<double>(m[0][0]) + y * static_cast<double>(m[1][0])) +
             z * static_cast<double>(m[2][0])) +
            static_cast<double>(m[3][0]));
        sommet->monde.y = static_cast<float>(
            ((x * static_cast<double>(m[0][1]) + y * static_cast<double>(m[1][1])) +
             z * static_cast<double>(m[2][1])) +
            static_cast<double>(m[3][1]));
        sommet->monde.z = static_cast<float>(
            ((x * static_cast<double>(m[0][2]) + y * static_cast<double>(m[1][2])) +
             z * static_cast<double>(m[2][2])) +
            static_cast<double>(m[3][2]));
        projection(sommet);
    }
}

void projection(_sommet* sommet) {
    // Straight from double to integer: never rounded to float in between.
    const double z = sommet->monde.z;
    const double px = static_cast<double>(sommet->monde.x) * static_cast<double>(facteur) / z +
                      static_cast<double>(centre_x);
    const double py = static_cast<double>(sommet->monde.y) * static_cast<double>(facteur) / z +
                      static_cast<double>(centre_y);
    sommet->ecran.x = vers_ecran(px, centre_x);
    sommet->ecran.y = vers_ecran(py, centre_y);
}

void calcnormal() {
    for (std::int16_t face = 0; face < unObjet.nbpolygone; ++face) {
        _tri* tri = &unObjet.poly[face];
        const _3D a = unObjet.sommet[tri->a].monde;
        const _3D b = unObjet.sommet[tri->b].monde;
        const _3D c = unObjet.sommet[tri->c].monde;
        // B is the common origin of both differences.
        const _3D v1 = {static_cast<float>(static_cast<double>(a.x) - static_cast<double>(b.x)),
                        static_cast<float>(static_cast<double>(a.y) - static_cast<double>(b.y)),
                        static_cast<float>(static_cast<double>(a.z) - static_cast<double>(b.z))};
        const _3D v2 = {static_cast<float>(static_cast<double>(c.x) - static_cast<double>(b.x)),
                        static_cast<float>(static_cast<double>(c.y) - static_cast<double>(b.y)),
                        static_cast<float>(static_cast<double>(c.z) - static_cast<double>(b.z))};
        vectoriel(&tri->normale, v2, v1); // (C - B) x (A - B)
        normalise(&tri->normale);
    }
}

} // namespace toupie
