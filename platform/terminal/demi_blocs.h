// The terminal picture in text: two pixels a cell with the upper half block
// (foreground the upper pixel, background the lower one), the largest 4:3
// picture that fits, centred. Only the cells that changed are sent, a colour
// sequence only when the colour changes. 24-bit colour, or the 256 colours'
// nearest. Where the terminal's characters are not UTF-8, blanks on coloured
// backgrounds instead, one pixel row a cell. Its encoder is codeur_demi_blocs
// (codeur.h).
#pragma once

#include <string>

#include "platform/affichage.h"
#include "platform/terminal/codeur.h"

namespace toupie::plateforme {

// The screen cleared to the picture's border colour, as a monitor shows
// around the picture: colour register 0, the VGA's overscan colour at mode
// 13h. 24-bit, or the 256 colours' nearest. A terminal that erases in its own
// colours (no `bce`, `lignes` x `colonnes` given) gets its cells painted with
// blanks, but those of the picture, up to a bound past which it is only erased.
struct Zone {
    int x0, y0, largeur, rangees;
};
void efface_a_la_bordure(std::string& s, const Palette& palette, bool vraies_couleurs, bool bce,
                         int lignes, int colonnes, Zone image = {});

} // namespace toupie::plateforme
