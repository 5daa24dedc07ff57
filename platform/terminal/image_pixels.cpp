#include "platform/terminal/image_pixels.h"

#include <algorithm>
#include <cstring>

#include "platform/nombre.h"
#include "platform/terminal/demi_blocs.h"
#include "platform/terminal/kitty.h"
#include "platform/terminal/sixel.h"
#include "platform/vga.h"

namespace toupie::plateforme {

bool dispose_pixels(ImagePixels& p, Codage codage, const Terminal& t) {
    const int lignes = t.lignes, colonnes = t.colonnes, cellule_l = t.cellule_l,
              cellule_h = t.cellule_h;
    if (lignes <= 0 || colonnes <= 0 || cellule_l <= 0 || cellule_h <= 0) return false;
    // A cell past this is no terminal's: the picture's offset in it stays small.
    if (cellule_l > CELLULE_PIXELS_MAX || cellule_h > CELLULE_PIXELS_MAX) return false;
    const long long total_l = static_cast<long long>(colonnes) * cellule_l;
    // A sixel image reaching the last row would scroll the screen: that row stays free.
    const int lignes_image = codage == Codage::sixel ? lignes - 1 : lignes;
    if (lignes_image <= 0) return false;
    const long long total_h = static_cast<long long>(lignes_image) * cellule_h;
    long long max_l = std::min<long long>(total_l, PIXELS_LARGEUR_MAX);
    long long max_h = std::min<long long>(total_h, PIXELS_HAUTEUR_MAX);
    const bool borne = codage == Codage::sixel && t.sixel_largeur > 0 && t.sixel_hauteur > 0;
    if (borne) {
        max_l = std::min<long long>(max_l, t.sixel_largeur);
        max_h = std::min<long long>(max_h, t.sixel_hauteur);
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
        const long long trop_l = ox % cellule_l + a.largeur - t.sixel_largeur;
        const long long trop_h = oy % cellule_h + a.hauteur - t.sixel_hauteur;
        if (trop_l <= 0 && trop_h <= 0) break;
        if (essai == 3) { // then room for any offset
            max_l = std::min<long long>(max_l, t.sixel_largeur - (cellule_l - 1));
            max_h = std::min<long long>(max_h, t.sixel_hauteur - (cellule_h - 1));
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
    p.derniere.clear();
    return true;
}

bool compose_pixels(ImagePixels& p, Codage codage, const Terminal& t, std::string& s,
                    const unsigned char* image, const Palette& palette, bool tout) {
    const std::size_t taille = TAILLE_VGA;
    const bool suite = !tout && p.derniere.size() == taille &&
                       std::memcmp(p.derniere_palette, palette, sizeof p.derniere_palette) == 0;
    // The first source row that changed; none: the picture the terminal shows.
    int sy = 0;
    while (suite && sy < HAUTEUR_VGA &&
           std::memcmp(p.derniere.data() + static_cast<std::ptrdiff_t>(sy) * LARGEUR_VGA,
                       image + static_cast<std::ptrdiff_t>(sy) * LARGEUR_VGA, LARGEUR_VGA) == 0)
        ++sy;
    if (suite && sy == HAUTEUR_VGA) return false;
    // Sixel from the first output row whose source row changed, from the top of its cell.
    int rangee = 0;
    if (codage == Codage::sixel && suite) {
        int y = 0;
        while (y + 1 < p.cadre.hauteur && source_de(y, p.cadre.hauteur, HAUTEUR_VGA) < sy)
            ++y;
        rangee = (p.cadre.dy + y) / t.cellule_h;
    }
    p.derniere.assign(image, image + taille);
    std::memcpy(p.derniere_palette, palette, sizeof p.derniere_palette);
    s += "\x1b[";
    ajoute_nombre(s, p.ligne + rangee + 1);
    s += ';';
    ajoute_nombre(s, p.colonne + 1);
    s += 'H';
    if (codage == Codage::sixel) {
        encode_sixel(s, image, palette, p.cadre, rangee * t.cellule_h);
    } else {
        encode_kitty(s, image, palette, p.cadre, p.travail);
    }
    return true;
}

namespace {

// The terminal's two pictures in pixels.
ImagePixels image_sixel, image_kitty;

// The frame, after the screen is cleared to the border's colour with `tout`.
long long compose_en(ImagePixels& p, Codage codage, const Terminal& t, std::string& s,
                     const unsigned char* image, const Palette& palette, bool tout) {
    const std::size_t debut = s.size();
    if (tout) efface_a_la_bordure(s, palette, t.vraies_couleurs, t.bce, t.lignes, t.colonnes);
    if (!compose_pixels(p, codage, t, s, image, palette, tout)) return DEJA_MONTREE;
    return static_cast<long long>(s.size() - debut);
}

bool dispose_sixel(const Terminal& t) {
    return dispose_pixels(image_sixel, Codage::sixel, t);
}
long long compose_sixel(const Terminal& t, std::string& s, const unsigned char* image,
                        const Palette& palette, bool tout) {
    return compose_en(image_sixel, Codage::sixel, t, s, image, palette, tout);
}
void sixel_refusee() { // the next one is sent whole
    image_sixel.derniere.clear();
}

bool dispose_kitty(const Terminal& t) {
    return dispose_pixels(image_kitty, Codage::kitty, t);
}
long long compose_kitty(const Terminal& t, std::string& s, const unsigned char* image,
                        const Palette& palette, bool tout) {
    return compose_en(image_kitty, Codage::kitty, t, s, image, palette, tout);
}
void kitty_refusee() {
    image_kitty.derniere.clear();
}

void prise() {}                   // the frame is already kept as the one the terminal shows
void efface_rien(std::string&) {} // a sixel image is the cells' own

} // namespace

const Codeur codeur_sixel{Codage::sixel, dispose_sixel, compose_sixel,
                          prise,         sixel_refusee, efface_rien};
// kitty keeps its image apart from the text, until it is deleted.
const Codeur codeur_kitty{Codage::kitty, dispose_kitty, compose_kitty,
                          prise,         kitty_refusee, efface_kitty};

} // namespace toupie::plateforme
