// Number conversions and formats shared by every part of the dashboard:
// '.' is always the decimal separator, there is never a thousands separator,
// and the results are the same on every processor and in every locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tb {

// Decimal or hexadecimal ('$', 'x', 'X', "0x", "0X") 32-bit integer; throws
// ConversionError "'<text>' is not a valid integer value".
std::int32_t ToInt(std::string_view text);

// Decimal floating point, formed at 64-bit mantissa precision then rounded to
// double; throws ConversionError "'<text>' is not a valid floating point value".
double ToFloat(std::string_view text);

std::string IntText(std::int64_t n);

// 15 significant digits, halves away from zero, fixed or scientific notation.
std::string FloatText(double x);

// Two decimals, halves away from zero ("0.13" for 0.125), never "-0.00".
std::string Fixed2(double x);

// Upper-case hexadecimal of the unsigned 32-bit value, at least k digits.
std::string HexText(std::uint32_t n, int k);

// Nearest integer, halves to even.
std::int64_t Round(double x);

// x rounded to -d decimals (d < 0): Round(x / f) * f, f the double nearest
// 10^d, the quotient at 64-bit mantissa precision.
double RoundTo(double x, int d);

}  // namespace tb
