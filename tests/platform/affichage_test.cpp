// The 6-bit to 8-bit conversion that the window, the terminal and the
// exported pictures share.
#include "platform/affichage.h"

#include <gtest/gtest.h>

#include "tests/support/niveaux.h"

namespace toupie::plateforme {
namespace {

TEST(Composante8, LesSixBitsPuisLeursDeuxPlusHautsSoitCeQueMontreUnMoniteurVga) {
    const struct {
        std::uint8_t six, huit;
    } cas[] = {{0, 0},    {1, 4},    {11, 44},  {15, 60}, {16, 65},
               {32, 130}, {48, 195}, {62, 251}, {63, 255}};
    for (const auto& c : cas)
        EXPECT_EQ(composante_8(c.six), c.huit) << int(c.six);
    for (int v = 0; v < 64; ++v)
        EXPECT_EQ(composante_8(static_cast<std::uint8_t>(v)), test::NIVEAU_8[v]) << v;
    // The DAC keeps 6 bits: whatever lies above them is not a colour.
    EXPECT_EQ(composante_8(0x40 | 11), 44);
    EXPECT_EQ(composante_8(0xFF), 255);
}

} // namespace
} // namespace toupie::plateforme
