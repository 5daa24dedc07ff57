// The machine services of the viewer: an emulated PC with a VGA card.
// BIOS mode set, I/O ports, video memory, console keyboard.
#pragma once

#include <cstdint>

namespace toupie {

constexpr std::uint8_t MODE_TEXTE = 0x03;     // 80x25 colour text
constexpr std::uint8_t MODE_GRAPHIQUE = 0x13; // 320x200, 256 colours

constexpr std::uint16_t PORT_DAC_INDEX = 0x3C8;   // colour register write index
constexpr std::uint16_t PORT_DAC_DONNEES = 0x3C9; // colour register data (r, g, b)
constexpr std::uint16_t PORT_STATUT = 0x3DA;      // input status register 1
constexpr std::uint8_t STATUT_RETRACE = 0x08;     // bit 3: vertical retrace

constexpr int LARGEUR_VGA = 320;
constexpr int HAUTEUR_VGA = 200;
constexpr int TAILLE_VGA = LARGEUR_VGA * HAUTEUR_VGA;

// Graphics memory of mode 13h (segment A000h): 200 rows of 320 palette indices.
extern char memoire_video[TAILLE_VGA];

// INT 10h, function 00h.
void mode_video(std::uint8_t mode);

void outp(std::uint16_t port, std::uint8_t valeur);
std::uint8_t inp(std::uint16_t port);

// The 256 colour registers, 6-bit red, green, blue each (read back for tests and export).
const std::uint8_t (&palette_dac())[256][3];

// Console keyboard, past the stdin buffer.
std::int16_t kbhit();
std::int16_t getch();

} // namespace toupie
