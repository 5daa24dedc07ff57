// Vector operations and the sine and cosine tables of whole degrees.
#pragma once

#include "model/objet.h"

namespace toupie {

extern float SinTable[360];
extern float CosTable[360];

void precalc();
double scalaire(_3D v1, _3D v2);
void vectoriel(_3D* v, _3D v1, _3D v2);
void normalise(_3D* n);

} // namespace toupie
