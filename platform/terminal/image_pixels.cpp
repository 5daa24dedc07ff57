#include "platform/terminal/image_pixels.h"

#include <algorithm>
#include <cstring>

#include "platform/nombre.h"
#include "platform/vga.h"

namespace toupie::plateforme {

bool dispose_pixels(ImagePixels& p, int lignes, int colonnes, int cellule_l, int cellule_h) {
    if (lignes <= 0 || colonnes <= 0 || cellule_l <= 0 || cellule_h <= 0) return false;
    // A cell past this is no terminal's: the picture's offset in it stays small.
    if (cellule_l > CELLULE_PIXELS_MAX || cellule_h > CELLULE_PIXELS_MAX) return false;
    const long long total_l = static_cast<long long>(colonnes) * cellule_l;
    // A sixel image reaching the last row would scroll the screen: that row stays free.
    const int lignes_image = p.rendu == Rendu::sixel ? lignes - 1 : lignes;
    if (lignes_image <= 0) return false;
    const long long total_h = static_cast<long long>(lignes_image) * cellule_h;
    long long max_l = std::min<long long>(total_l, PIXELS_LARGEUR_MAX);
    long long max_h = std::min<long long>(total_h, PIXELS_HAUTEUR_MAX);
    const bool borne = p.rendu == Rendu::sixel && p.sixel_largeur > 0 && p.sixel_hauteur > 0;
    if (borne) {
        max_l = std::min<long long>(max_l, p.sixel_largeur);
        max_h = std::min<long long>(max_h, p.sixel_hauteur);
    }
    Aire a{};
    long long ox = 0, oy = 0;
    for (int essai = 0;; ++essai) {
        a = aire_43(max_l, max_h);
        if (a.largeur <= 0 || a.hauteur <= 0) return false;
        ox = (total_l - a.largeur) / 2;
        oy = (total_h - a.hauteur) / 2;
        if (!borne) break;
        // The offset in the first cell counts in the image's size.
        const long long trop_l = ox % cellule_l + a.largeur - p.sixel_largeur;
        const long long trop_h = oy % cellule_h + a.hauteur - p.sixel_hauteur;
        if (trop_l <= 0 && trop_h <= 0) break;
        if (essai == 3) { // then room for any offset
            max_l = std::min<long long>(max_l, p.sixel_largeur - (cellule_l - 1));
            max_h = std::min<long long>(max_h, p.sixel_hauteur - (cellule_h - 1));
        } else {
            max_l -= std::max(0LL, trop_l);
            max_h -= std::max(0LL, trop_h);
        }
    }
    const auto [l, h] = a;
    p.cadre = {static_cast<int>(l), static_cast<int>(h), static_cast<int>(ox % cellule_l),
               static_cast<int>(oy % cellule_h)};
    p.colonne = static_cast<int>(ox / cellule_l);
    p.ligne = static_cast<int>(oy / cellule_h);
    p.cellule_h = cellule_h;
    p.derniere.clear();
    return true;
}

void compose_pixels(ImagePixels& p, std::string& s, const unsigned char* image,
                    const Palette& palette, bool tout) {
    const std::size_t taille = TAILLE_VGA;
    const bool suite = !tout && p.derniere.size() == taille &&
                       std::memcmp(p.derniere_palette, palette, sizeof p.derniere_palette) == 0;
    // The first source row that changed; none: the picture the terminal shows.
    int sy = 0;
    while (suite && sy < HAUTEUR_VGA &&
           std::memcmp(p.derniere.data() + static_cast<std::ptrdiff_t>(sy) * LARGEUR_VGA,
                       image + static_cast<std::ptrdiff_t>(sy) * LARGEUR_VGA, LARGEUR_VGA) == 0)
        ++sy;
    if (suite && sy == HAUTEUR_VGA) return;
    // Sixel from the first output row whose source row changed, from the top of its cell.
    int rangee = 0;
    if (p.rendu == Rendu::sixel && suite) {
        int y = 0;
        while (y + 1 < p.cadre.hauteur && source_de(y, p.cadre.hauteur, HAUTEUR_VGA) < sy)
            ++y;
        rangee = (p.cadre.dy + y) / p.cellule_h;
    }
    p.derniere.assign(image, image + taille);
    std::memcpy(p.derniere_palette, palette, sizeof p.derniere_palette);
    s += "\x1b[";
    ajoute_nombre(s, p.ligne + rangee + 1);
    s += ';';
    ajoute_nombre(s, p.colonne + 1);
    s += 'H';
    if (p.rendu == Rendu::sixel) {
        encode_sixel(s, image, palette, p.cadre, rangee * p.cellule_h);
    } else {
        encode_kitty(s, image, palette, p.cadre, p.travail);
    }
}

void pixels_refuse(ImagePixels& p) {
    p.derniere.clear();
}

void efface_pixels(const ImagePixels& p, std::string& s) {
    if (p.rendu == Rendu::kitty) efface_kitty(s);
}

} // namespace toupie::plateforme
