// Drawing of unObjet: back-face removal, flat shading, back-to-front order.
#pragma once

#include <cstdint>

#include "model/objet.h"

namespace toupie {

extern std::int16_t ordre[MAX_POLYGONES];
extern _3D lumiere; // the light direction, (0, 0, 1) until normalised

void dessine_objet();
void trier_faces(std::int16_t nb);

} // namespace toupie
