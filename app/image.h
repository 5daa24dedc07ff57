// Composition of one frame into virtuel, as the animation loop does it.
#pragma once

#include <cstdint>

namespace toupie {

// Once before the first frame, in this order: the shading palette into the
// colour registers, the angle tables, the light direction normalised.
void prepare_image();

// The frame's model matrix for `angle`, into matrice.
void matrice_image(std::int16_t angle);

// Clear, frame matrix for `angle`, transformation, normals, drawing.
void compose_image(std::int16_t angle);

} // namespace toupie
