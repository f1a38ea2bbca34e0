/*
 * Checks the conversions between Windows-1251 and UTF-8 against each other and against known
 * texts. Defined bytes must come back unchanged, while an undefined byte or an unmappable
 * character is replaced and cannot be recovered.
 */
#include "cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace tb::test {
namespace {

TEST(Cp1251, KnownLettersBothWays) {
    const struct {
        std::string cp;
        const char* utf8;
    } cases[] = {
        {"\xCF\xF0\xEE\xE1\xE5\xE3", "Пробег"},
        {"\xC0\xDF\xE0\xFF", "АЯая"},
        {"\xA8\xB8", "Ёё"},
        {"\x88", "€"},
        {"\xB9", "№"},
        {"P0301 (\xC0)", "P0301 (А)"},
        {std::string("a\0b", 3), "a\0b"},
    };
    for (const auto& c : cases) {
        // The row with an inner zero byte needs its length of 3 given, as char_traits would stop
        // at the zero and report 1.
        const std::string utf8(
            c.utf8, c.cp == std::string("a\0b", 3) ? 3 : std::char_traits<char>::length(c.utf8));
        EXPECT_EQ(Cp1251ToUtf8(c.cp), utf8) << c.utf8;
        EXPECT_EQ(Utf8ToCp1251(utf8), c.cp) << c.utf8;
    }
}

TEST(Cp1251, EveryDefinedByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        // 0x98 is the one byte Windows-1251 leaves undefined.
        if (b != 0x98)
            all += static_cast<char>(b);
    }
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(Cp1251, UndefinedByteBecomesReplacementCharacter) {
    EXPECT_EQ(Cp1251ToUtf8("a\x98z"), "a\xEF\xBF\xBDz");
}

TEST(Cp1251, UnmappableOrBrokenUtf8BecomesOneQuestionMarkEach) {
    // A whole character gives one mark whatever its length, but the cut-off E6 97 gives one for
    // each byte.
    const struct {
        std::string utf8;
        std::string expected;
    } cases[] = {
        {"a日本b", "a??b"}, {"x😀y", "x?y"},        {"a\xFFz", "a?z"},
        {"a\x80z", "a?z"},  {"ends\xD0", "ends?"}, {"\xE6\x97", "??"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.expected) << c.utf8;
    }
}

TEST(Cp1251, LongTextsConvertWhole) {
    std::string utf8;
    std::string cp;
    for (int i = 0; i < 5000; ++i) {
        utf8 += "Ж1";
        // Split in two because a hex escape would take the following "1" as a further digit.
        cp +=
            "\xC6"
            "1";
    }
    EXPECT_EQ(Utf8ToCp1251(utf8), cp);
    EXPECT_EQ(Cp1251ToUtf8(cp), utf8);
    // Each 0x98 becomes the three bytes EF BF BD.
    EXPECT_EQ(Cp1251ToUtf8(std::string(3000, '\x98')).size(), 9000u);
}

}  // namespace
}  // namespace tb::test
