// The " %i" reader on its own, for what the menu cannot show: the value stored
// (every answer outside 1 to 6 looks the same on the screen) and where the
// reading stops.
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "app/saisie.h"

using namespace toupie;

TEST(LectureEntier, ValeurEtReste) {
    struct Cas {
        std::string entree;
        Saisie saisie;
        std::int16_t valeur; // stored, or the 99 put there before when nothing is
        std::string reste;   // what the next reads get
    };
    const Cas cas[] = {
        {" \t\n\v\f\r 12 ", Saisie::nombre, 12, " "},
        {"010", Saisie::nombre, 8, ""},     // octal
        {"08", Saisie::nombre, 0, "8"},     // octal, stops before the 8
        {"0x1F;", Saisie::nombre, 31, ";"}, // hexadecimal, either case
        {"0Xab", Saisie::nombre, 171, ""},
        {"0xg", Saisie::nombre, 0, "g"}, // the 0 is the number
        {"-0x10", Saisie::nombre, -16, ""},
        {"+017", Saisie::nombre, 15, ""},
        {"3.9\n", Saisie::nombre, 3, ".9\n"},
        {"32767", Saisie::nombre, 32767, ""},
        {"32768", Saisie::nombre, 32767, ""}, // saturated, never wrapped
        {"-32768", Saisie::nombre, -32768, ""},
        {"-32769", Saisie::nombre, -32768, ""},
        {"65540", Saisie::nombre, 32767, ""},
        {"0x10004", Saisie::nombre, 32767, ""},
        {"-4294967292", Saisie::nombre, -32768, ""},
        {"123456789012345678901234567890x", Saisie::nombre, 32767, "x"},
        {"abc", Saisie::rien, 99, "abc"},
        {"+-1", Saisie::rien, 99, "-1"},
        {"- 1", Saisie::rien, 99, " 1"},
        {std::string("\0"
                     "5",
                     2),
         Saisie::rien, 99,
         std::string("\0"
                     "5",
                     2)},
        {"\xff", Saisie::rien, 99, "\xff"},
        {"", Saisie::fin, 99, ""},
        {" \n\n ", Saisie::fin, 99, ""},
        {"-", Saisie::fin, 99, ""},
        {"7", Saisie::nombre, 7, ""}, // the end of the input ends the number
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(testing::PrintToString(c.entree));
        std::string tampon = c.entree;
        std::FILE* f = fmemopen(tampon.data(), tampon.size(), "r");
        ASSERT_NE(f, nullptr);
        std::int16_t v = 99;
        EXPECT_EQ(lit_entier(f, &v), c.saisie);
        EXPECT_EQ(v, c.valeur);
        std::string reste;
        for (int ch; (ch = std::getc(f)) != EOF;)
            reste += static_cast<char>(ch);
        EXPECT_EQ(reste, c.reste);
        std::fclose(f);
    }
}

TEST(LectureEntier, RienApresLaFin) {
    char texte[] = "9";
    std::FILE* f = fmemopen(texte, 1, "r");
    ASSERT_NE(f, nullptr);
    std::int16_t v = 0;
    EXPECT_EQ(lit_entier(f, &v), Saisie::nombre);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(lit_entier(f, &v), Saisie::fin); // the menu must not come back forever
    EXPECT_EQ(v, 9);
    std::fclose(f);
}
