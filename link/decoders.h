// SPDX-License-Identifier: GPL-3.0-or-later
// Decoders of the server's texts: "name,unit" descriptors, digit strings,
// hexadecimal words, trouble codes and the selector positions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tb {

struct Descriptor {
    std::string name;
    std::string unit;
};

Descriptor SplitDescriptor(std::string_view text);

// ToInt of the decimal digits among the first 255 characters, 0 when none.
std::int32_t ExtractDigits(std::string_view text);

// Hexadecimal word of 1, 2 or 4 upper-case digits (first 255 characters);
// other lengths give 0; a character outside "0123456789ABCDEF" counts as -1
// and the sum is taken modulo 65536.
std::uint16_t ParseHexWord(std::string_view text);

// "P0301 (А)" and friends (Windows-1251).
std::string FormatTroubleCode(std::uint16_t code, std::uint8_t status);

extern const std::array<std::string_view, 9> SelectorNames;

// The text shown for a selector code's low four bits: SelectorNames for 0-8,
// "-" for 9-15 (no position; the segment font shows it as a dash).
std::string_view SelectorText(std::uint32_t lowBits);

}  // namespace tb
