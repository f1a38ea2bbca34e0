// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoders.h"

#include "cp1251.h"
#include "number_text.h"

namespace tb {

namespace {

// The server's texts are looked at up to this many characters.
constexpr std::size_t kScanLimit = 255;

// substr clamps the count to the text's length, so short and empty texts pass through unchanged.
std::string_view Head(std::string_view text) {
    return text.substr(0, kScanLimit);
}

// A character's value is its place in "0123456789ABCDEF", -1 when absent.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// The index is the selector code, so the order is fixed: code 1 is "P" and code 8 is "4/D".
const std::array<std::string_view, 9> SelectorNames = {"N", "P", "L", "2",  "3",
                                                       "D", "R", "S", "4/D"};

// Splits at the first comma, so "A,B,C" gives name "A" and unit "B,C". Empty text gives two empty
// strings, not a "-" unit.
Descriptor SplitDescriptor(std::string_view text) {
    if (text.empty())
        return {};
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos || comma + 1 == text.size()) {
        return {std::string(text), "-"};
    }
    return {std::string(text.substr(0, comma)), std::string(text.substr(comma + 1))};
}

// Signs, points and letters are skipped and the digits around them joined, so "1a2" gives 12.
std::int32_t ExtractDigits(std::string_view text) {
    std::string digits;
    for (const char c : Head(text)) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    return digits.empty() ? 0 : ToInt(digits);
}

std::uint16_t ParseHexWord(std::string_view text) {
    const std::string_view t = Head(text);
    int value = 0;
    switch (t.size()) {
        case 1:
            value = HexValue(t[0]);
            break;
        case 2:
            // A bad character still takes part in the sum: "G1" is -1 * 16 + 1 = -15, which the
            // final cast turns into 0xFFF1.
            value = HexValue(t[0]) * 16 + HexValue(t[1]);
            break;
        case 4:
            value =
                HexValue(t[0]) * 4096 + HexValue(t[1]) * 256 + HexValue(t[2]) * 16 + HexValue(t[3]);
            break;
        default:
            break;
    }
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

std::string FormatTroubleCode(std::uint16_t code, std::uint8_t status) {
    if (status & 0x08)
        return HexText(code, 2);

    static const std::string stored = Utf8ToCp1251("П");
    static const std::string confirmed = Utf8ToCp1251("С");
    static const std::string active = Utf8ToCp1251("А");
    static constexpr const char* kSystems[] = {"P", "C", "B", "U"};

    // The top two bits choose the letter and the other 14 are the number: for 0xC123 the shift
    // gives 3, "U", and the mask leaves 0x0123.
    std::string out = kSystems[code >> 14];
    out += HexText(code & 0x3FFF, 4);
    if (status & 0x03)
        out += " (";
    if (status & 0x04)
        out += stored;
    if (status & 0x02)
        out += confirmed;
    if (status & 0x01)
        out += active;
    if (status & 0x03)
        out += ")";
    return out;
}

std::string_view SelectorText(std::uint32_t lowBits) {
    return lowBits < SelectorNames.size() ? SelectorNames[lowBits] : std::string_view("-");
}

}  // namespace tb
