// The emulated VGA's mode set and colour registers: what a program relies on
// after INT 10h (memory cleared, the standard colours, the display opened or
// closed) and the DAC's 6-bit, auto-incrementing writes.
#include "platform/vga.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/affichage.h"

namespace toupie::plateforme {
namespace {

int ouvertures = 0, fermetures = 0;
bool compte_ouvre() {
    ++ouvertures;
    return true;
}
bool compte_montre(const char*, const Palette&) {
    return true;
}
void compte_ferme() {
    ++fermetures;
}
const Afficheur comptee{"comptee", compte_ouvre, compte_montre, nullptr, compte_ferme};
const Afficheur* const seulement_comptee[] = {&comptee, nullptr};

class Vga : public testing::Test {
  protected:
    void SetUp() override {
        ordre = ordre_afficheurs;
        ordre_afficheurs = seulement_comptee;
        ouvertures = fermetures = 0;
    }
    void TearDown() override {
        affichage_ferme();
        ordre_afficheurs = ordre;
    }
    const Afficheur* const* ordre = nullptr;
};

void salit() {
    std::memset(memoire_video, 0x5A, sizeof memoire_video);
    outp(PORT_DAC_INDEX, 0);
    for (int i = 0; i < 256 * 3 + 1; ++i) // and one more: the DAC is left mid-entry
        outp(PORT_DAC_DONNEES, 33);
}

TEST_F(Vga, UnChangementDeModeEffaceRendLesCouleursStandardEtOuvreOuFermeLAffichage) {
    struct Entree {
        int i, r, g, b;
    };
    // The mode 13h default colours: the 16 of text mode, 16 greys, nine
    // rings of 24 hues from blue (three intensities, three saturations), black.
    const Entree standard[] = {
        {0, 0, 0, 0},      {1, 0, 0, 42},    {6, 42, 21, 0},   {7, 42, 42, 42},   {8, 21, 21, 21},
        {15, 63, 63, 63},  {16, 0, 0, 0},    {17, 5, 5, 5},    {31, 63, 63, 63},  {32, 0, 0, 63},
        {36, 63, 0, 63},   {40, 63, 0, 0},   {44, 63, 63, 0},  {48, 0, 63, 0},    {52, 0, 63, 63},
        {55, 0, 16, 63},   {56, 31, 31, 63}, {80, 45, 45, 63}, {104, 0, 0, 28},   {128, 14, 14, 28},
        {152, 20, 20, 28}, {176, 0, 0, 16},  {200, 8, 8, 16},  {224, 11, 11, 16}, {247, 11, 12, 16},
        {248, 0, 0, 0},    {255, 0, 0, 0}};
    const struct {
        std::uint8_t mode;
        bool ouvert;
    } modes[] = {{MODE_GRAPHIQUE, true}, {MODE_GRAPHIQUE, true}, {MODE_TEXTE, false}};
    int ouvertures_attendues = 0, fermetures_attendues = 0;
    for (const auto& m : modes) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(m.mode));
        salit();
        if (afficheur_actif() != nullptr) ++fermetures_attendues; // closed before anything else
        if (m.ouvert) ++ouvertures_attendues;
        mode_video(m.mode);
        for (int i = 0; i < TAILLE_VGA; ++i)
            ASSERT_EQ(memoire_video[i], 0) << "byte " << i;
        const auto& dac = palette_dac();
        for (const auto& e : standard) {
            EXPECT_EQ(dac[e.i][0], e.r) << "entry " << e.i;
            EXPECT_EQ(dac[e.i][1], e.g) << "entry " << e.i;
            EXPECT_EQ(dac[e.i][2], e.b) << "entry " << e.i;
        }
        EXPECT_EQ(afficheur_actif(), m.ouvert ? &comptee : nullptr);
        EXPECT_EQ(ouvertures, ouvertures_attendues);
        EXPECT_EQ(fermetures, fermetures_attendues);
    }
}

TEST_F(Vga, LesRegistresDeCouleurGardentSixBitsEtAvancentDEntreeEnEntree) {
    mode_video(MODE_GRAPHIQUE);
    // From entry 255 on, the index wraps to 0; each component keeps its low 6 bits.
    outp(PORT_DAC_INDEX, 255);
    for (const std::uint8_t v : {0xFF, 0x40, 0x7F, 1, 2, 3, 4})
        outp(PORT_DAC_DONNEES, v);
    const auto& dac = palette_dac();
    EXPECT_EQ(dac[255][0], 63);
    EXPECT_EQ(dac[255][1], 0);
    EXPECT_EQ(dac[255][2], 63);
    EXPECT_EQ(dac[0][0], 1);
    EXPECT_EQ(dac[0][1], 2);
    EXPECT_EQ(dac[0][2], 3);
    EXPECT_EQ(dac[1][0], 4);
    EXPECT_EQ(dac[1][2], 42) << "the rest of entry 1 is as it was";
    // A new index starts a new entry at its red, whatever was half written.
    outp(PORT_DAC_INDEX, 9);
    outp(PORT_DAC_DONNEES, 7);
    EXPECT_EQ(dac[9][0], 7);
    EXPECT_EQ(dac[1][1], 0);
    EXPECT_EQ(dac[9][1], 21) << "entry 9 keeps its standard green";
}

} // namespace
} // namespace toupie::plateforme
