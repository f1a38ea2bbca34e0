// SPDX-License-Identifier: GPL-3.0-or-later
#include "cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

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
        // The length of a C string stops at its first zero byte, so the case with an embedded zero
        // is given its 3 bytes explicitly.
        const std::string utf8(
            c.utf8, c.cp == std::string("a\0b", 3) ? 3 : std::char_traits<char>::length(c.utf8));
        EXPECT_EQ(Cp1251ToUtf8(c.cp), utf8) << c.utf8;
        EXPECT_EQ(Utf8ToCp1251(utf8), c.cp) << c.utf8;
    }
}

TEST(Cp1251, EveryDefinedByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        // 0x98 is the byte that stands for no character in this code page; it becomes U+FFFD and
        // could not come back.
        if (b != 0x98)
            all += static_cast<char>(b);
    }
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(Cp1251, UndefinedByteBecomesReplacementCharacter) {
    EXPECT_EQ(Cp1251ToUtf8("a\x98z"), "a\xEF\xBF\xBDz");
}

// A whole character without a counterpart costs one '?', however many bytes it has, while broken
// input costs one per byte: the cut-off "\xE6\x97" gives two.
TEST(Cp1251, UnmappableOrBrokenUtf8BecomesOneQuestionMarkEach) {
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

// Large inputs, 15000 bytes of UTF-8 against 10000 in the code page, show that no internal size
// limit cuts a text short.
TEST(Cp1251, LongTextsConvertWhole) {
    std::string utf8;
    std::string cp;
    for (int i = 0; i < 5000; ++i) {
        utf8 += "Ж1";
        // Two literals, because a hex escape takes in all the hex digits that follow: "\xC61"
        // would be read as a single escape.
        cp +=
            "\xC6"
            "1";
    }
    EXPECT_EQ(Utf8ToCp1251(utf8), cp);
    EXPECT_EQ(Cp1251ToUtf8(cp), utf8);
    // Each undefined byte grows to the three bytes of U+FFFD, so 3000 become 9000.
    EXPECT_EQ(Cp1251ToUtf8(std::string(3000, '\x98')).size(), 9000u);
}


// glibc's iconv, the reference of the tables: converts all of `text`, and at a
// byte sequence it refuses appends `replacement` and skips `skip(rest)` bytes.
template <typename Skip>
std::string IconvConvert(const char* to, const char* from, std::string_view text,
                         const std::string& replacement, Skip skip) {
    const iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out;
    // iconv's interface wants a non-const pointer, though the input bytes are not changed.
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buf[1024];
    // Each pass starts with an empty buffer. When the output does not fit, iconv stops with E2BIG,
    // having moved `in` and `inLeft` past what it converted, and the next pass carries on from
    // there.
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        // Appended before the error is looked at, since the characters converted ahead of a
        // refused sequence are already in the buffer.
        out.append(buf, static_cast<std::size_t>(o - buf));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += replacement;
            // `in` now points at the refused sequence. The minimum keeps the skip inside the text,
            // and both callers skip at least one byte, so the loop ends.
            const std::size_t n = std::min(inLeft, skip(std::string_view(in, inLeft)));
            in += n;
            inLeft -= n;
        }
    }
    iconv_close(cd);
    return out;
}

std::string IconvToUtf8(std::string_view cp) {
    return IconvConvert("UTF-8", "CP1251", cp, "\xEF\xBF\xBD", [](std::string_view) { return std::size_t{1}; });
}

// The length of the well-formed UTF-8 character at the start, else 1.
std::size_t CharacterLength(std::string_view s) {
    // Through unsigned char, since a plain char may be signed and the range comparisons would then
    // fail for bytes from 0x80 up.
    const auto lead = static_cast<unsigned char>(s[0]);
    // 0xC0, 0xC1 and everything from 0xF5 up can start no character and count as single bytes, as
    // do stray continuation bytes.
    const std::size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 1;
    // A character cut off by the end of the text is skipped byte by byte, one '?' for each.
    if (n > s.size())
        return 1;
    for (std::size_t i = 1; i < n; ++i) {
        // Continuation bytes have 10 as their top bits. If one is missing, the lead alone is
        // skipped: in D0 41 the 41 is still converted as "A".
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return 1;
    }
    return n;
}

std::string IconvToCp1251(std::string_view utf8) {
    return IconvConvert("CP1251", "UTF-8", utf8, "?", CharacterLength);
}

// Encodes by size alone, without refusing surrogates, which the tests need in their three-byte
// form. For example 0x416 gives 0xC0 | 0x10 = D0 and 0x80 | 0x16 = 96.
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

TEST(Cp1251, EveryByteAsIconvGivesIt) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        // Built with an explicit length, so that byte 0 is a one-character string too.
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Cp1251ToUtf8(one), IconvToUtf8(one)) << b;
        all += one;
    }
    // The doubled string repeats the check with all the bytes next to one another, zero and the
    // undefined byte among them.
    EXPECT_EQ(Cp1251ToUtf8(all + all), IconvToUtf8(all + all));
}

// Every character of the Basic Multilingual Plane (the surrogates' three-byte
// forms among them), the language tags and their neighbours, and the start
// and end of every other plane, in runs of 4096: the same bytes, '?'s and
// left-out characters as iconv.
TEST(Cp1251, EveryCharacterAsIconvGivesIt) {
    // Pairs of first character and end, the end not included.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    for (std::uint32_t first = 0; first < 0x10000; first += 4096)
        runs.emplace_back(first, first + 4096);
    // Crosses from the last 256 characters of plane 13 into the first 512 of plane 14, where the
    // language tags are.
    runs.emplace_back(0xDFF00, 0xE0200);
    for (std::uint32_t plane = 1; plane <= 16; ++plane) {
        runs.emplace_back(plane << 16, (plane << 16) + 256);
        // For plane 16 the end is 0x110000, so the last character tried is 0x10FFFF, the highest
        // there is.
        runs.emplace_back((plane << 16) + 0xFF00, (plane + 1) << 16);
    }
    for (const auto& [first, end] : runs) {
        std::string utf8;
        for (std::uint32_t c = first; c < end; ++c)
            AppendUtf8(utf8, c);
        // Compared run by run, so a failure names the first character of its run in hexadecimal
        // and stops the test there.
        ASSERT_EQ(Utf8ToCp1251(utf8), IconvToCp1251(utf8)) << std::hex << first;
    }
}

// Broken UTF-8 of every kind: stray continuations, leads without their
// bytes, too long forms, leads that start no character, cut at the end.
TEST(Cp1251, BrokenUtf8AsIconvGivesIt) {
    const unsigned char pieces[] = {0x41, 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                    0xC1, 0xC2, 0xD0, 0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4,
                                    0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFE, 0xFF, 0x84, 0x96, 0xD1,
                                    0xF3, 0x81};
    // A fixed seed gives the same 30000 strings on every run, so a failure can be repeated.
    std::mt19937_64 random(1251);
    for (int i = 0; i < 30000; ++i) {
        std::string utf8;
        const std::size_t length = 1 + random() % 12;
        for (std::size_t k = 0; k < length; ++k) {
            // About one piece in four is a whole character below 0x2200, one to three bytes long;
            // the rest are single bytes from the table. Valid characters thus stand next to broken
            // ones, which shows where the converter picks up again.
            if (random() % 4 == 0)
                AppendUtf8(utf8, static_cast<std::uint32_t>(random() % 0x2200));
            else
                utf8 += static_cast<char>(pieces[random() % sizeof pieces]);
        }
        // PrintToString escapes the unprintable bytes, so the failing input can be read from the
        // message.
        ASSERT_EQ(Utf8ToCp1251(utf8), IconvToCp1251(utf8)) << testing::PrintToString(utf8);
    }
}

}  // namespace
}  // namespace tb::test
