// The retrace of the emulated VGA on a fake clock: one frame per retrace at
// 70.086 Hz, a late frame let through at once, missed retraces counted once,
// the wait slept rather than spun; and the scan-out at each retrace observed.
#include "platform/retrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/affichage.h"
#include "platform/console.h"
#include "platform/essais.h"
#include "platform/vga.h"

namespace toupie::plateforme {
namespace {

constexpr Nanosecondes ORIGINE = 5'000'000'000; // any moment will do

struct Faux {
    static inline Nanosecondes t = 0;
    static inline int lectures = 0;
    static inline std::vector<Nanosecondes> sommeils; // the deadlines asked for
    static inline bool reveil_avance = false;         // a signal wakes the sleeper early

    static Nanosecondes maintenant() {
        ++lectures;
        return t;
    }
    static void dort_jusqu_a(Nanosecondes echeance) {
        sommeils.push_back(echeance);
        if (!reveil_avance) t = std::max(t, echeance);
    }
};

class Retrace : public testing::Test {
  protected:
    void SetUp() override {
        Faux::t = ORIGINE;
        Faux::lectures = 0;
        Faux::sommeils.clear();
        Faux::reveil_avance = false;
        horloge = Horloge{Faux::maintenant, Faux::dort_jusqu_a};
        retrace_depart();
    }
    void TearDown() override { horloge = horloge_systeme; }

    // What affiche_virtuel does before its copy.
    static void attend_retrace() {
        while (!retrace_observe()) {
        }
    }
};

TEST(RetraceCalcul, DebutsExactsAuNanosecondePresEtSansDebordement) {
    // 1007 frames last exactly 14.368 s: 25.175 MHz / 8 / 100 / 449 = 70.086 Hz.
    EXPECT_EQ(debut_retrace(0), 0);
    EXPECT_EQ(debut_retrace(1), 14'268'124); // 14 268 123.14 ns, rounded up
    EXPECT_EQ(debut_retrace(1007), 14'368'000'000);
    EXPECT_NEAR(1e9 / (static_cast<double>(debut_retrace(70'086'000)) / 70'086'000), 70.08630,
                1e-5);
    const std::int64_t grands[] = {1,    2,           1006,           1007,
                                   1008, 123'456'789, 100'000'000'000}; // ~45 years
    for (std::int64_t k = 1; k < 3000; ++k) {
        ASSERT_EQ(retrace_a(debut_retrace(k)), k) << k;
        ASSERT_EQ(retrace_a(debut_retrace(k) - 1), k - 1) << k;
    }
    for (const std::int64_t k : grands) {
        EXPECT_EQ(retrace_a(debut_retrace(k)), k) << k;
        EXPECT_EQ(retrace_a(debut_retrace(k) - 1), k - 1) << k;
        EXPECT_GT(debut_retrace(k), debut_retrace(k - 1));
    }
}

TEST_F(Retrace, UneImageParRetraceAuRythmeDuVgaEnDormantSansTourner) {
    // However fast the frames are drawn (here in no time), each retrace lets
    // one through, at the retrace's start.
    for (std::int64_t k = 0; k <= 2014; ++k) {
        const int lectures = Faux::lectures;
        attend_retrace();
        ASSERT_EQ(Faux::t, ORIGINE + debut_retrace(k)) << k;
        ASSERT_LE(Faux::lectures - lectures, 2) << "the wait must sleep, not spin";
    }
    EXPECT_EQ(Faux::t - ORIGINE, 2 * 14'368'000'000);
    // Only retrace 0 was due at once; every other wait was one sleep to the next start.
    ASSERT_EQ(Faux::sommeils.size(), 2014u);
    for (std::size_t i = 0; i < Faux::sommeils.size(); ++i) {
        ASSERT_EQ(Faux::sommeils[i], ORIGINE + debut_retrace(static_cast<std::int64_t>(i) + 1));
    }
}

TEST_F(Retrace, UneImageEnRetardPasseSansAttendreEtLesRetracesManqueesComptentPourUne) {
    attend_retrace(); // retrace 0
    struct Cas {
        std::int64_t retraces;  // begun since the last one observed
        Nanosecondes plus_tard; // how far into the last of them the read comes
        std::int64_t suivante;  // the one waited for after it
    };
    // Half a period late, five retraces late, exactly at a retrace's start:
    // each time the read sees the retrace begun at once, then the next read
    // waits for the following one.
    const Cas cas[] = {{1, 7'000'000, 2}, {5, 7'000'000, 8}, {1, 0, 10}};
    std::int64_t vue = 0;
    for (const auto& c : cas) {
        Faux::t = ORIGINE + debut_retrace(vue + c.retraces) + c.plus_tard;
        const auto observees = retraces_observees();
        const auto sommeils = Faux::sommeils.size();
        EXPECT_TRUE(retrace_observe()) << c.suivante;
        EXPECT_EQ(Faux::sommeils.size(), sommeils) << "a late frame is copied without waiting";
        attend_retrace();
        EXPECT_EQ(retraces_observees(), observees + 2) << "missed retraces count as one";
        EXPECT_EQ(Faux::t, ORIGINE + debut_retrace(c.suivante));
        vue = c.suivante;
    }
}

TEST_F(Retrace, UnReveilAvantLHeureNeVoitPasDeRetrace) {
    attend_retrace();
    Faux::reveil_avance = true; // a signal interrupts the sleep
    const auto observees = retraces_observees();
    EXPECT_FALSE(retrace_observe());
    EXPECT_EQ(retraces_observees(), observees);
    Faux::reveil_avance = false;
    EXPECT_TRUE(retrace_observe());
    EXPECT_EQ(Faux::t, ORIGINE + debut_retrace(1));
}

TEST_F(Retrace, UneHorlogeQuiSauteNeDonneNiRafaleNiLongSommeil) {
    // Stopped with Ctrl-Z for a minute then resumed, or a clock set back: the
    // read after the jump lets one frame through at once, and from there on
    // each read waits at most one period for the next retrace.
    const Nanosecondes sauts[] = {60'000'000'000, -3'600'000'000'000, -7'000'000,
                                  -(ORIGINE + 1'000'000'000)};
    for (const Nanosecondes saut : sauts) {
        for (int i = 0; i < 3; ++i)
            attend_retrace();
        Faux::t += saut;
        const auto observees = retraces_observees();
        const auto sommeils = Faux::sommeils.size();
        EXPECT_TRUE(retrace_observe()) << saut;
        EXPECT_EQ(Faux::sommeils.size(), sommeils) << saut;
        for (int i = 0; i < 5; ++i) {
            const Nanosecondes avant = Faux::t;
            attend_retrace();
            ASSERT_GT(Faux::t, avant) << saut;
            ASSERT_LE(Faux::t - avant, debut_retrace(1)) << saut;
        }
        EXPECT_EQ(retraces_observees(), observees + 6) << saut;
    }
}

// A display that notes what it is given to show.
std::vector<int> vues;
bool saute = false;
std::vector<int> temoins;
bool note_ouvre() {
    return true;
}
bool note_montre(const char* image, const Palette&) {
    vues.push_back(static_cast<unsigned char>(image[0]));
    return !saute;
}
void note_ferme() {}
const Afficheur note{"note", note_ouvre, note_montre, nullptr, note_ferme};
const Afficheur* const seulement_note[] = {&note, nullptr};

class Balayage : public Retrace {
  protected:
    void SetUp() override {
        Retrace::SetUp();
        vues.clear();
        temoins.clear();
        saute = false;
        ordre_ordinaire = ordre_afficheurs;
        ordre_afficheurs = seulement_note;
        temoin_image = [](const char* image) {
            temoins.push_back(static_cast<unsigned char>(image[0]));
        };
        std::memset(memoire_video, 0, sizeof memoire_video);
        affichage_ouvre();
    }
    void TearDown() override {
        affichage_ferme();
        temoin_image = nullptr;
        ordre_afficheurs = ordre_ordinaire;
        Retrace::TearDown();
    }
    const Afficheur* const* ordre_ordinaire = nullptr;
};

TEST_F(Balayage, LImageCopieeApresUnRetraceSeMontreAuSuivant) {
    ASSERT_EQ(afficheur_actif(), &note);
    const Compteurs avant = compteurs();
    // affiche_virtuel: wait for the retrace bit, then copy frame k.
    for (int k = 1; k <= 5; ++k) {
        while ((inp(PORT_STATUT) & STATUT_RETRACE) == 0) {
        }
        memoire_video[0] = static_cast<char>(k);
    }
    EXPECT_EQ(vues, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(temoins, vues);
    EXPECT_EQ(compteurs().retraces - avant.retraces, 5u);
    EXPECT_EQ(compteurs().images - avant.images, 5u);
}

TEST_F(Balayage, UnePeriodeSansRetraceLitZeroEtNeMontreRien) {
    EXPECT_TRUE(affichage_retrace(memoire_video, palette_dac()));
    Faux::reveil_avance = true;
    EXPECT_FALSE(affichage_retrace(memoire_video, palette_dac()));
    EXPECT_EQ(vues.size(), 1u);
}

TEST_F(Balayage, UneImageQueLAffichageSauteNeCompteQuePourLeRetrace) {
    saute = true;
    const Compteurs avant = compteurs();
    EXPECT_TRUE(affichage_retrace(memoire_video, palette_dac()));
    EXPECT_EQ(compteurs().retraces - avant.retraces, 1u);
    EXPECT_EQ(compteurs().images, avant.images);
    EXPECT_TRUE(temoins.empty());
}

TEST_F(Balayage, HorsDuMode13hLeRetraceBatToujours) {
    affichage_ferme();
    EXPECT_EQ(afficheur_actif(), nullptr);
    EXPECT_TRUE(affichage_retrace(memoire_video, palette_dac()));
    EXPECT_TRUE(vues.empty());
    EXPECT_FALSE(affichage_touche());
}

} // namespace
} // namespace toupie::plateforme
