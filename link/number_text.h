// SPDX-License-Identifier: GPL-3.0-or-later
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

// The exact value of x to 15 significant digits, a 16th digit of 5 or more
// rounding away from zero, trailing zeros dropped; fixed notation when
// 0.0001 <= |x| < 1e15 after rounding ("12.5", "0.0001"), else scientific
// ("1.5E-7", "1E15"); "0" for either zero, "NAN", "INF", "-INF" otherwise.
std::string FloatText(double x);

// Two decimals as the "%f" formatter gives them: x is first taken to 18
// significant digits (nearest, ties to even), then that decimal is rounded to
// two places, a third decimal of 5 or more rounding away from zero. So 0.125
// gives "0.13", 1.005 (held as 1.00499999999999989...) gives "1.00", and
// 1032114233.005 (held as ...233.00499999523...) gives "1032114233.01".
// Never "-0.00"; "NAN", "INF", "-INF" for the values that are no number.
std::string Fixed2(double x);

// Upper-case hexadecimal of the unsigned 32-bit value, at least k digits.
std::string HexText(std::uint32_t n, int k);

// Nearest integer, halves to even. A value outside the 64-bit range (or no
// number) throws Failure "Invalid floating point operation".
std::int64_t Round(double x);

// x rounded to -d decimals (d < 0; -37 <= d <= 37): Round(x / f) * f, f the
// double nearest 10^d, quotient and product at 64-bit mantissa precision, the
// product then rounded to double. A quotient outside the 64-bit integer range
// throws Failure "Invalid floating point operation".
double RoundTo(double x, int d);

}  // namespace tb
