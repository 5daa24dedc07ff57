// Replies of the terminal told apart from keys on the same input.
#include "platform/terminal/reponses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toupie::plateforme {
namespace {

std::vector<std::string> recues;
void recue(std::string_view r) {
    recues.emplace_back(r);
}

TEST(Reponses, LongueurDesReponsesEtDesTouches) {
    struct Cas {
        const char* octets;
        int longueur;
    };
    const Cas cas[] = {
        {"a", 0},
        {"\x1b", -1},     // Escape, or the start of a reply
        {"\x1b[", -1},    //
        {"\x1b[A", 0},    // a cursor key
        {"\x1b[1;5A", 0}, // Ctrl+Up
        {"\x1b[15~", 0},  // F5
        {"\x1bOP", 0},    // F1
        {"\x1b"
         "a",
         0},                                  // Alt+a
        {"\x1bP", -1},                        // Alt+P, or a DCS
        {"\x1bPx", 0},                        // Alt+P then x
        {"\x1b_", -1},                        //
        {"\x1b_x", 0},                        //
        {"\x1b[?62;c", 7},                    // DA1
        {"\x1b[?62;cxyz", 7},                 // and keys after it
        {"\x1b[?1;0;256S", 11},               // XTSMGRAPHICS
        {"\x1b[?2026;2$y", 11},               // DECRPM
        {"\x1b[?2026;2$", -1},                //
        {"\x1b[?2026;2$x", 0},                //
        {"\x1b[4;400;639t", 12},              // pixel sizes
        {"\x1b[6;20;9t", 9},                  //
        {"\x1b[6;20;9", -1},                  //
        {"\x1b[2;3t", 0},                     // not a size we asked
        {"\x1b_Gi=31;OK\x1b\\", 12},          // graphics
        {"\x1b_Gi=31;OK", -1},                //
        {"\x1b_Gi=31;OK\x1bx", 0},            // a string not ended by ST
        {"\x1bP1$r0;48:2::1:2:3m\x1b\\", 21}, // DECRQSS
        {"\x1bP0+r524742\x1b\\", 13},         // XTGETTCAP, not known
        {"\x1bP1$", -1},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(longueur_reponse(c.octets), c.longueur) << c.octets + 1;
}

TEST(Reponses, UneToucheAuMilieuDesReponsesResteUneTouche) {
    recues.clear();
    Tri t;
    t.lus = "\x1b[?1;0;256Sq\x1b[?2;0;480;312S";
    trie(t, 0, recue);
    t.lus += "\x1b[A\x1b[?63;1;2;4c";
    trie(t, 0, recue);
    EXPECT_EQ(t.touches, "q\x1b[A");
    ASSERT_EQ(recues.size(), 3u);
    EXPECT_EQ(recues[2], "\x1b[?63;1;2;4c");
    EXPECT_TRUE(t.fin_des_reponses);
}

TEST(Reponses, UneReponseCoupeeAttendSaSuite) {
    recues.clear();
    Tri t;
    t.arrivee_ms = 1000;
    t.lus = "\x1b[?2026;";
    trie(t, 1010, recue);
    EXPECT_EQ(t.touches, "");
    EXPECT_EQ(t.lus, "\x1b[?2026;");
    t.lus += "2$y";
    t.arrivee_ms = 1050;
    trie(t, 1050, recue);
    EXPECT_EQ(t.lus, "");
    ASSERT_EQ(recues.size(), 1u);
    EXPECT_EQ(recues[0], "\x1b[?2026;2$y");
    EXPECT_FALSE(t.fin_des_reponses);
}

TEST(Reponses, UnEchapSeulEstUneToucheApresLeDelai) {
    recues.clear();
    Tri t;
    t.arrivee_ms = 1000;
    t.lus = "\x1b";
    trie(t, 1000 + DELAI_REPONSE_MS - 1, recue);
    EXPECT_EQ(t.touches, "");
    trie(t, 1000 + DELAI_REPONSE_MS, recue);
    EXPECT_EQ(t.touches, "\x1b");
    // A reply begun and never finished: its bytes were keys.
    t.touches.clear();
    t.lus = "\x1b[?6";
    trie(t, 1000 + DELAI_REPONSE_MS, recue);
    EXPECT_EQ(t.touches, "\x1b[?6");
    EXPECT_TRUE(recues.empty());
}

} // namespace
} // namespace toupie::plateforme
