#include "platform/vga.h"

#include <cstring>

#include "platform/affichage.h"
#include "platform/console.h"

namespace toupie {

char memoire_video[TAILLE_VGA];

namespace {

// The DAC: 256 entries of 6-bit components, a write index and the
// position (red, green, blue) of the next data byte.
std::uint8_t dac[256][3];
std::uint8_t dac_index = 0;
int dac_composante = 0;

void dac_standard() {
    // The mode 13h default palette: the 16 EGA colours, 16 greys, then
    // 24 hues at 3 saturations and 3 intensities, then black.
    static const std::uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                            {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                            {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const std::uint8_t gris[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                          28, 32, 36, 40, 45, 50, 56, 63};
    int n = 0;
    for (const auto& c : ega)
        std::memcpy(dac[n++], c, 3);
    for (const auto g : gris) {
        dac[n][0] = dac[n][1] = dac[n][2] = g;
        ++n;
    }
    // Then nine blocks of 24 hues around the wheel from blue: high, middle and
    // low intensity, each at high, middle and low saturation.
    static const std::uint8_t niveaux[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    for (const auto& l : niveaux) {
        const std::uint8_t bas = l[0], haut = l[4];
        for (int h = 0; h < 24; ++h) {
            const int k = h % 4;
            const std::uint8_t monte = l[k], descend = l[4 - k];
            const std::uint8_t teintes[6][3] = {{monte, bas, haut}, {haut, bas, descend},
                                                {haut, monte, bas}, {descend, haut, bas},
                                                {bas, haut, monte}, {bas, descend, haut}};
            std::memcpy(dac[n++], teintes[h / 4], 3);
        }
    }
    for (; n < 256; ++n)
        dac[n][0] = dac[n][1] = dac[n][2] = 0;
    dac_index = 0;
    dac_composante = 0;
}

} // namespace

void mode_video(std::uint8_t mode) {
    plateforme::affichage_ferme();
    std::memset(memoire_video, 0, sizeof memoire_video);
    dac_standard();
    if (mode == MODE_GRAPHIQUE) {
        plateforme::affichage_ouvre();
    } else {
        plateforme::console_mode_texte();
    }
}

void outp(std::uint16_t port, std::uint8_t valeur) {
    switch (port) {
    case PORT_DAC_INDEX:
        dac_index = valeur;
        dac_composante = 0;
        break;
    case PORT_DAC_DONNEES:
        dac[dac_index][dac_composante] = valeur & 0x3F; // the DAC keeps 6 bits
        if (++dac_composante == 3) {
            dac_composante = 0;
            ++dac_index; // wraps from 255 to 0, as the hardware does
        }
        break;
    default:
        break;
    }
}

std::uint8_t inp(std::uint16_t port) {
    if (port == PORT_STATUT) {
        return plateforme::affichage_retrace(memoire_video, dac) ? STATUT_RETRACE : 0;
    }
    return 0xFF; // nothing answers on other ports
}

const std::uint8_t (&palette_dac())[256][3] {
    return dac;
}

// A key pressed in the window counts as much as one typed at the terminal.
std::int16_t kbhit() {
    return (plateforme::affichage_touche() || plateforme::console_touche_en_attente()) ? 1 : 0;
}

std::int16_t getch() {
    return plateforme::console_getch();
}

} // namespace toupie
