#include "render/tampon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/vga.h"

namespace toupie {

namespace {
constexpr int LARGEUR = LARGEUR_VGA;
constexpr int HAUTEUR = HAUTEUR_VGA;
} // namespace

char* exige_tampon(char* bloc) {
    if (bloc == nullptr) {
        std::fputs("toupie : mémoire insuffisante pour l'image (64000 octets)\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    return bloc;
}

char* ecran = memoire_video;
// Exactly 64000 bytes, so that the sanitizer sees any write past the picture.
char* virtuel = exige_tampon(new (std::nothrow) char[TAILLE_TAMPON]);

void libere_virtuel() {
    delete[] virtuel;
    virtuel = nullptr;
}

void hline(std::int16_t x1, std::int16_t x2, std::int16_t y, unsigned char coul) {
    // Spans of triangles that reach past the screen: keep the visible part only.
    if (y < 0 || y >= HAUTEUR) return;
    const int debut = x1 < 0 ? 0 : x1;
    const int fin = x2 > LARGEUR ? LARGEUR : x2;
    if (fin <= debut) return;
    const int rangee = (y << 8) + (y << 6); // y * 320 without a multiplication
    std::memset(virtuel + rangee + debut, coul, static_cast<std::size_t>(fin - debut));
}

void setpal(unsigned char col, unsigned char r, unsigned char g, unsigned char b) {
    outp(PORT_DAC_INDEX, col);
    outp(PORT_DAC_DONNEES, r);
    outp(PORT_DAC_DONNEES, g);
    outp(PORT_DAC_DONNEES, b);
}

void preparepal() {
    std::int16_t i;
    for (i = 0; i < 192; ++i) {
        // 16-bit arithmetic: 191 * 63 = 12033 fits; blue stops at 62.
        const auto bleu = static_cast<std::int16_t>(static_cast<std::int16_t>(i * 63) / 192);
        setpal(static_cast<unsigned char>(i), 0, 0, static_cast<unsigned char>(bleu));
    }
    for (i = 192; i < 256; ++i) {
        const auto v = static_cast<unsigned char>(i - 192);
        setpal(static_cast<unsigned char>(i), v, v, 63);
    }
}

void efface_virtuel() {
    std::memset(virtuel, 0, TAILLE_TAMPON);
}

void affiche_virtuel() {
    // A retrace already in progress will do: no wait for the next one.
    while ((inp(PORT_STATUT) & STATUT_RETRACE) == 0) {
    }
    std::memcpy(ecran, virtuel, TAILLE_TAMPON);
}

} // namespace toupie
