// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoders.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "cp1251.h"
#include "failure.h"

namespace tb::test {
namespace {

std::string Cp(const char* utf8) {
    return Utf8ToCp1251(utf8);
}

// The comma splits only when something follows it: "Пробег," keeps its comma in the name and gets
// the unit "-". Later commas stay in the unit, and an empty text leaves both parts empty, without
// the dash.
TEST(SplitDescriptor, NameAndUnitAtTheFirstComma) {
    const struct {
        const char* text;
        const char* name;
        const char* unit;
    } cases[] = {
        {"Пробег,км", "Пробег", "км"},
        {"Пробег", "Пробег", "-"},
        {"Пробег,", "Пробег,", "-"},
        {",км", "", "км"},
        {"a,b,c", "a", "b,c"},
        {",", ",", "-"},
        {",,", "", ","},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const Descriptor d = SplitDescriptor(Cp(c.text));
        EXPECT_EQ(d.name, Cp(c.name)) << c.text;
        EXPECT_EQ(d.unit, Cp(c.unit)) << c.text;
    }
}

// Everything but digits is passed over, signs, points and "x" included: "-3" gives 3, "1.5" gives
// 15 and "0x85" gives 85. The last three cases fix the limit: a digit at position 255 counts, one
// at 256 does not, so 254 zeros and "12" give 1.
TEST(ExtractDigits, CollectsDigitsAmongTheFirst255Characters) {
    const struct {
        std::string text;
        std::int32_t expected;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"0x1F", 1},
        {"-3", 3},
        {"1.5", 15},
        {Cp("5 шт"), 5},
        {"133", 133},
        {"0x85", 85},
        {"000000000002147483647", INT_MAX},
        {std::string(254, 'a') + "7", 7},
        {std::string(255, 'a') + "7", 0},
        {std::string(254, '0') + "12", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractDigits(c.text), c.expected) << c.text;
    }
}

// One more than INT_MAX. The message quotes the collected digits, not the text they came from.
TEST(ExtractDigits, OverflowReportsTheDigitString) {
    try {
        ExtractDigits("a2147483648b");
        FAIL() << "no failure";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'2147483648' is not a valid integer value");
    }
}

// Texts of 1, 2 or 4 characters are read; the lengths 0, 3, 5 and 300 give 0. A character outside
// 0-9 and A-F counts as -1 in its place and the sum wraps to 16 bits: "ff" is -16 - 1 = -17, which
// is 0xFFEF, and "00G1" is -15, which is 0xFFF1.
TEST(ParseHexWord, UpperCaseTableWithMinusOneForOthers) {
    const struct {
        std::string text;
        std::uint16_t expected;
    } cases[] = {
        {"0301", 0x0301},
        {"FF", 255},
        {"7", 7},
        {"FFFF", 0xFFFF},
        {"ff", static_cast<std::uint16_t>(-1 * 16 - 1)},
        {"G", 0xFFFF},
        {"00G1", static_cast<std::uint16_t>(-16 + 1)},
        {"123", 0},
        {"12345", 0},
        {"", 0},
        {std::string(300, '1'), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHexWord(c.text), c.expected) << c.text;
    }
}

// The top two bits choose the letter, 0 to 3 for P, C, B, U, and the other 14 are the digits:
// 0x4123 is C0123 and 0xFFFF is U3FFF. Status bits 4, 2 and 1 add П, С and А in that order, in
// brackets except when П stands alone. With bit 8 set, the bare hexadecimal code appears, at least
// two digits long.
TEST(FormatTroubleCode, SystemLetterCodeAndStatusLetters) {
    const struct {
        std::uint16_t code;
        std::uint8_t status;
        const char* expected;
    } cases[] = {
        {0x0301, 0x01, "P0301 (А)"},  {0x4123, 0x06, "C0123 (ПС)"},  {0xC001, 0x00, "U0001"},
        {0x8001, 0x00, "B0001"},      {0x0301, 0x04, "P0301П"},      {0x0301, 0x02, "P0301 (С)"},
        {0x0301, 0x05, "P0301 (ПА)"}, {0xFFFF, 0x07, "U3FFF (ПСА)"}, {0x1234, 0x08, "1234"},
        {0x0005, 0x08, "05"},         {0x0301, 0x0F, "301"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatTroubleCode(c.code, c.status), Cp(c.expected)) << c.expected;
    }
}

// The order of the names is the contract, since the position is the index; 9 to 15 have no name
// and show a dash.
TEST(SelectorText, NamedPositionsThenADash) {
    const char* names[] = {"N", "P", "L", "2", "3", "D", "R", "S", "4/D"};
    for (std::uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(SelectorNames[i], names[i]);
        EXPECT_EQ(SelectorText(i), names[i]);
    }
    for (std::uint32_t i = 9; i < 16; ++i) {
        EXPECT_EQ(SelectorText(i), "-") << i;
    }
}

}  // namespace
}  // namespace tb::test
