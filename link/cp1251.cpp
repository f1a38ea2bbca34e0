// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions by table: the code page is one byte a character, and its upper
// half maps to 127 characters of the Basic Multilingual Plane (0x98 to none).
// The table is the one glibc's iconv uses for CP1251; the tests hold it to
// iconv byte for byte.
#include "cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace tb {

namespace {

// The characters of bytes 0x80-0xFF; 0 for 0x98, which the code page leaves undefined.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  //
};

// The upper half as (character, byte) pairs sorted by character, for the way back.
struct Entry {
    char16_t character;
    unsigned char byte;
};

constexpr std::array<Entry, 127> SortedByCharacter() {
    std::array<Entry, 127> out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
        if (kUpperHalf[i] != 0)
            out[n++] = {kUpperHalf[i], static_cast<unsigned char>(0x80 + i)};
    }
    std::sort(out.begin(), out.end(),
              [](const Entry& a, const Entry& b) { return a.character < b.character; });
    return out;
}

constexpr std::array<Entry, 127> kByCharacter = SortedByCharacter();

void AppendUtf8(std::string& out, char16_t c) {
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 character at the start of `s`, or 1 for a
// stray byte, so an unmappable character becomes one '?'.
std::size_t Utf8Length(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t n = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
    }
    if (n > s.size())
        return 1;
    for (std::size_t i = 1; i < n; ++i) {
        if (!IsContinuation(s[i]))
            return 1;
    }
    return n;
}

// The code page's byte for the UTF-8 character at the start of `s` (1 to 3
// bytes long, the longest any character of the code page takes), or -1 when
// the bytes there are no such character: broken, too long a form, a
// surrogate, or a character the code page does not have.
int CodePageByte(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    std::uint32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF && s.size() >= 2 && IsContinuation(s[1])) {
        c = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(s[1]) & 0x3Fu);
    } else if (lead >= 0xE0 && lead <= 0xEF && s.size() >= 3 && IsContinuation(s[1]) &&
               IsContinuation(s[2])) {
        c = (lead & 0x0Fu) << 12 | (static_cast<unsigned char>(s[1]) & 0x3Fu) << 6 |
            (static_cast<unsigned char>(s[2]) & 0x3Fu);
        if (c < 0x800)
            return -1;
    } else {
        return -1;
    }
    const auto at = std::lower_bound(
        kByCharacter.begin(), kByCharacter.end(), c,
        [](const Entry& e, std::uint32_t v) { return e.character < v; });
    if (at == kByCharacter.end() || at->character != c)
        return -1;  // surrogates too: no entry is one
    return at->byte;
}

// U+E0000-U+E007F, the language tags, which iconv leaves out of a single-byte
// code page without a word: F3 A0 80 80 to F3 A0 81 BF.
bool IsTagCharacter(std::string_view s) {
    return s.size() >= 4 && static_cast<unsigned char>(s[0]) == 0xF3 &&
           static_cast<unsigned char>(s[1]) == 0xA0 &&
           (static_cast<unsigned char>(s[2]) & 0xFE) == 0x80 && IsContinuation(s[3]);
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char b : text) {
        const auto byte = static_cast<unsigned char>(b);
        if (byte < 0x80) {
            out += b;
        } else if (const char16_t c = kUpperHalf[byte - 0x80]; c != 0) {
            AppendUtf8(out, c);
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD for 0x98, which the code page leaves undefined
        }
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += text[i++];
            continue;
        }
        const std::string_view rest = text.substr(i);
        if (IsTagCharacter(rest)) {
            i += 4;
        } else if (const int byte = CodePageByte(rest); byte >= 0) {
            out += static_cast<char>(byte);
            i += lead < 0xE0 ? 2 : 3;
        } else {
            out += '?';
            i += Utf8Length(rest);
        }
    }
    return out;
}

}  // namespace tb
