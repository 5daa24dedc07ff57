// Composition of one frame into virtuel, as the animation loop does it.
#pragma once

#include <cstdint>

namespace toupie {

// Clear, frame matrix for `angle`, transformation, normals, drawing.
void compose_image(std::int16_t angle);

} // namespace toupie
