#include "geometry/vecteur.h"

#include <cmath>

namespace toupie {

float SinTable[360];
float CosTable[360];

// Every product and sum is formed in double from float operands converted
// first, and rounded to float only where it is stored.

void precalc() {
    constexpr double pi = 3.141592653589793;
    for (int angle = 0; angle < 360; ++angle) {
        const double r = static_cast<double>(angle) * pi / 180.0;
        // No snapping: cos 90 and sin 180 keep the tiny values pi's rounding gives.
        SinTable[angle] = static_cast<float>(std::sin(r));
        CosTable[angle] = static_cast<float>(std::cos(r));
    }
}

double scalaire(_3D v1, _3D v2) {
    return (static_cast<double>(v1.x) * static_cast<double>(v2.x) +
            static_cast<double>(v1.y) * static_cast<double>(v2.y)) +
           static_cast<double>(v1.z) * static_cast<double>(v2.z);
}

// v1 and v2 are copies, so v may point at the vector one of them came from.
void vectoriel(_3D* v, _3D v1, _3D v2) {
    v->x = static_cast<float>(static_cast<double>(v1.y) * static_cast<double>(v2.z) -
                              static_cast<double>(v2.y) * static_cast<double>(v1.z));
    v->y = static_cast<float>(static_cast<double>(v1.z) * static_cast<double>(v2.x) -
                              static_cast<double>(v2.z) * static_cast<double>(v1.x));
    v->z = static_cast<float>(static_cast<double>(v1.x) * static_cast<double>(v2.y) -
                              static_cast<double>(v2.x) * static_cast<double>(v1.y));
}

void normalise(_3D* n) {
    const double x = n->x;
    const double y = n->y;
    const double z = n->z;
    // Squares in double: (1e-30)^2 does not underflow there as it would in float.
    const double longueur = std::sqrt((x * x + y * y) + z * z);
    if (longueur == 0.0) {
        return; // a degenerate face keeps the normal (0, 0, 0)
    }
    n->x = static_cast<float>(x / longueur);
    n->y = static_cast<float>(y / longueur);
    n->z = static_cast<float>(z / longueur);
}

} // namespace toupie
