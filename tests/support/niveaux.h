// What a VGA monitor shows for each 6-bit DAC level, in 8 bits: the reference
// of the display tests, written out rather than computed.
#pragma once

#include <cstdint>

namespace toupie::test {

constexpr std::uint8_t NIVEAU_8[64] = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
    65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
    130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
    195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};

} // namespace toupie::test
