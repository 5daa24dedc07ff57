// Vertex transformation, perspective projection and face normals of unObjet.
#pragma once

#include "model/objet.h"

namespace toupie {

void transformation(float m[4][4]);
void projection(_sommet* sommet);
void calcnormal();

} // namespace toupie
