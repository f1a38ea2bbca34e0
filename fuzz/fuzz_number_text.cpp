// SPDX-License-Identifier: GPL-3.0-or-later
// The number texts on arbitrary input: conversions either succeed or throw a
// Failure, and every text the formats write converts back consistently.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "decoders.h"
#include "failure.h"
#include "number_text.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The first 15 significant digits of |x| rounded half away from zero, from
// all its exact digits, without trailing zeros.
std::string ReferenceDigits(double x) {
    char buf[1000];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 800);
    const std::string s(buf, r.ptr);
    std::string digits = s.substr(0, 1) + s.substr(2, s.find('e') - 2);
    const bool up = digits[15] >= '5';
    digits.resize(15);
    std::size_t i = 15;
    while (up && i-- > 0) {
        if (digits[i] != '9') {
            ++digits[i];
            break;
        }
        digits[i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
    }
    digits.resize(15);
    return digits.substr(0, digits.find_last_not_of('0') + 1);
}

std::string SignificantDigits(std::string_view text) {
    std::string digits;
    for (const char c : text.substr(0, text.find('E'))) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    return digits.erase(digits.find_last_not_of('0') + 1);
}

void CheckFloatText(double x) {
    const std::string text = tb::FloatText(x);
    if (!std::isfinite(x))
        return;
    // The largest doubles round up past the double range at 15 digits, so
    // their text is refused as too large, as any such text is.
    if (text == "1.79769313486232E308" || text == "-1.79769313486232E308")
        return;
    const double back = tb::ToFloat(text);  // must not throw
    Check(tb::FloatText(back) == text);
    if (x == 0) {
        Check(text == "0");
        return;
    }
    Check(SignificantDigits(text) == ReferenceDigits(x));
    Check((text[0] == '-') == (x < 0));
    // Back is the 15-digit decimal rounded to double, through 64 bits: the
    // nearest double or, after a double rounding, its neighbour.
    double nearest = 0;
    std::from_chars(text.data(), text.data() + text.size(), nearest);
    Check(back == nearest || back == std::nextafter(nearest, back));
}

void CheckFixed2(double x) {
    const std::string text = tb::Fixed2(x);
    if (!std::isfinite(x))
        return;
    const std::size_t point = text.find('.');
    Check(point != std::string::npos && point + 3 == text.size());
    Check(point > (text[0] == '-' ? 1u : 0u));
    Check(text != "-0.00");
    const double back = tb::ToFloat(text);
    Check(std::fabs(back - x) <= 0.0051 + std::fabs(x) * 4e-16);
}

void CheckRounding(double x) {
    try {
        const std::int64_t n = tb::Round(x);
        Check(std::fabs(static_cast<double>(n) - x) <= 0.5);
    } catch (const tb::Failure&) {
        Check(!(std::fabs(x) < 9.2e18));
    }
    try {
        const double r = tb::RoundTo(x, -3);
        Check(std::fabs(r - x) <= 0.0005000001 + std::fabs(x) * 1e-15);
    } catch (const tb::Failure&) {
        Check(!(std::fabs(x) < 9.2e15));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    try {
        const std::int32_t n = tb::ToInt(text);
        Check(tb::ToInt(tb::IntText(n)) == n);
        Check(tb::ToInt("$" + tb::HexText(static_cast<std::uint32_t>(n), 8)) == n);
        if (text.find_first_of("$xX") == std::string_view::npos) {
            Check(tb::ToFloat(text) == static_cast<double>(n));
        }
    } catch (const tb::ConversionError&) {
    }

    try {
        const double x = tb::ToFloat(text);
        Check(std::isfinite(x));
        CheckFloatText(x);
        CheckFixed2(x);
        CheckRounding(x);
    } catch (const tb::ConversionError&) {
    }

    // The raw bytes as a double reach every bit pattern, subnormals included.
    if (size >= sizeof(double)) {
        double x = 0;
        std::memcpy(&x, data, sizeof x);
        CheckFloatText(x);
        CheckFixed2(x);
        CheckRounding(x);
    }

    try {
        tb::ExtractDigits(text);
    } catch (const tb::ConversionError&) {
    }
    tb::ParseHexWord(text);
    tb::SplitDescriptor(text);
    return 0;
}
