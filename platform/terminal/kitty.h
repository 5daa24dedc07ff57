// The picture through the kitty graphics protocol: the frame scaled with
// nearest neighbour, as an indexed PNG with the exact 8-bit palette, into one
// image id whose data is replaced in place at each picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/affichage.h"
#include "platform/echelle.h"

namespace toupie::plateforme {

// The image id, and its only placement.
constexpr std::uint32_t IMAGE_KITTY = 7100;

// Appends the escapes that replace image IMAGE_KITTY with `image`, placed at
// the cursor with `cadre.dx`, `cadre.dy` pixels of offset in its cell; the
// cursor does not move. `travail` keeps its memory from one picture to the next.
void encode_kitty(std::string& s, const unsigned char* image, const Palette& palette,
                  const Cadre& cadre, std::vector<unsigned char>& travail);

// The image and its data out of the terminal.
void efface_kitty(std::string& s);

} // namespace toupie::plateforme
