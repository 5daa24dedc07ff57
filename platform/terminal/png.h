// The frame as an indexed PNG (8-bit indices into the exact 8-bit palette),
// scaled with the nearest pixel: a third of the bytes of RGB to build, check
// and compress.
#pragma once

#include <span>
#include <vector>

#include "platform/affichage.h"

namespace toupie::plateforme {

// The PNG of `image` (LARGEUR_VGA x HAUTEUR_VGA indices) at `largeur` x
// `hauteur`, inside `travail`, which keeps its memory from one picture to the
// next: it grows to the largest PNG made, whatever the size of the picture.
std::span<const unsigned char> png_indexe(const unsigned char* image, const Palette& palette,
                                          int largeur, int hauteur,
                                          std::vector<unsigned char>& travail);

} // namespace toupie::plateforme
