// SPDX-License-Identifier: GPL-3.0-or-later
// ToFloat and RoundTo round through the extended format (a 64-bit mantissa)
// with integers of their own. MPFR at 64 bits is the reference here: the
// hard cases (values on or next to a point halfway between two doubles or two
// extended values, subnormals, the edges of the range, long digit strings)
// and a seeded random sweep must give the same bits as it does.
// mpfr.h declares its intmax_t functions only after <stdint.h>.
#include <stdint.h>

#include <mpfr.h>

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "failure.h"
#include "number_text.h"

namespace tb::test {
namespace {

class Mpfr {
  public:
    explicit Mpfr(mpfr_prec_t bits) { mpfr_init2(value_, bits); }
    ~Mpfr() { mpfr_clear(value_); }
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;
    mpfr_ptr get() { return value_; }

  private:
    mpfr_t value_;
};

// The decimal text at 64 bits, nearest, then to double, nearest; nothing when
// that is beyond the double range (the text is refused).
std::optional<double> ReferenceToFloat(const std::string& text) {
    Mpfr v(64);
    char* end = nullptr;
    mpfr_strtofr(v.get(), text.c_str(), &end, 10, MPFR_RNDN);
    EXPECT_EQ(end, text.c_str() + text.size()) << "the reference did not read all of " << text;
    const double d = mpfr_get_d(v.get(), MPFR_RNDN);
    if (std::isinf(d))
        return std::nullopt;
    return d;
}

std::optional<double> OursToFloat(const std::string& text) {
    try {
        return ToFloat(text);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

// The quotient at 64 bits to the nearest integer (ties to even), which must
// fit 64 signed bits, zero without a sign, the product at 64 bits, to double.
std::optional<double> ReferenceRoundTo(double x, int d) {
    const std::string power = "1e" + std::to_string(d);
    double f = 0;
    std::from_chars(power.data(), power.data() + power.size(), f);
    Mpfr q(64);
    mpfr_set_d(q.get(), x, MPFR_RNDN);
    mpfr_div_d(q.get(), q.get(), f, MPFR_RNDN);
    mpfr_rint(q.get(), q.get(), MPFR_RNDN);
    if (!mpfr_fits_intmax_p(q.get(), MPFR_RNDN))
        return std::nullopt;
    if (mpfr_zero_p(q.get()))
        mpfr_set_zero(q.get(), 1);
    mpfr_mul_d(q.get(), q.get(), f, MPFR_RNDN);
    return mpfr_get_d(q.get(), MPFR_RNDN);
}

std::optional<double> OursRoundTo(double x, int d) {
    try {
        return RoundTo(x, d);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

std::string Bits(std::optional<double> v) {
    if (!v)
        return "refused";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, *v, std::chars_format::hex);
    return std::string(buf, r.ptr);
}

bool Same(std::optional<double> a, std::optional<double> b) {
    return a.has_value() == b.has_value() &&
           (!a || std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b));
}

// Every digit of (2 * m + odd) * 2^(e - odd), odd 0 or 1: the extended value
// m * 2^e itself, or the point halfway to the next one; as "0.<digits>e<exp>".
struct Decimal {
    std::string digits;  // no trailing zero
    long exponent;
    std::string Text(const std::string& more = "", bool negative = false) const {
        return (negative ? "-0." : "0.") + digits + more + "e" + std::to_string(exponent);
    }
};

Decimal ExactDecimal(std::uint64_t m, long e, bool halfway) {
    Mpfr v(70);
    mpfr_set_uj(v.get(), m, MPFR_RNDN);
    if (halfway) {
        mpfr_mul_2ui(v.get(), v.get(), 1, MPFR_RNDN);
        mpfr_add_ui(v.get(), v.get(), 1, MPFR_RNDN);
        mpfr_mul_2si(v.get(), v.get(), e - 1, MPFR_RNDN);
    } else {
        mpfr_mul_2si(v.get(), v.get(), e, MPFR_RNDN);
    }
    mpfr_exp_t exponent = 0;
    char* s = mpfr_get_str(nullptr, &exponent, 10, 1400, v.get(), MPFR_RNDN);
    std::string digits(s);
    mpfr_free_str(s);
    // 1400 digits hold every such value from 2^-1400 up exactly; the zeros at
    // the end show it.
    EXPECT_EQ(digits.back(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    return {digits, static_cast<long>(exponent)};
}

// The same digits one unit lower in the last place, and nines after them.
std::string Below(const Decimal& d, std::size_t nines, bool negative = false) {
    std::string digits = d.digits;
    --digits.back();  // the last digit is not 0
    return (negative ? "-0." : "0.") + digits + std::string(nines, '9') + "e" +
           std::to_string(d.exponent);
}

class Table {
  public:
    void Add(const std::string& text) { texts_.push_back(text); }
    const std::vector<std::string>& texts() const { return texts_; }

  private:
    std::vector<std::string> texts_;
};

// Extended values m * 2^e whose bits below the double's last place are
// `pattern` (a tie, one either side of it, none, all), the point halfway to
// the next extended value, and decimals just either side of both.
void AddAroundTies(Table& table, std::mt19937_64& random, int lead, bool longTails) {
    const long e = lead - 63;
    const int dropped = lead >= -1022 ? 11 : 11 + (-1022 - lead);
    if (dropped > 64)
        return;
    const std::uint64_t low = dropped == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << dropped) - 1;
    const std::uint64_t half = std::uint64_t(1) << (dropped - 1);
    for (std::uint64_t pattern : {half, half - 1, half + 1, std::uint64_t(0), low}) {
        for (int kept : {0, 1}) {
            std::uint64_t m = (random() | std::uint64_t(1) << 63) & ~low;
            if (dropped < 64) {
                // an even or an odd double below
                m = (m & ~(std::uint64_t(1) << dropped)) | std::uint64_t(kept) << dropped;
            }
            m |= pattern & low;
            m |= std::uint64_t(1) << 63;
            for (bool halfway : {false, true}) {
                const Decimal d = ExactDecimal(m, e, halfway);
                const bool negative = (random() & 1) != 0;
                table.Add(d.Text("", negative));
                table.Add(d.Text("000000000000000000001", negative));
                table.Add(Below(d, 20, negative));
                if (longTails) {
                    // Far past the digits that can matter: only "more" counts.
                    table.Add(d.Text(std::string(65000, '0') + "1", negative));
                    table.Add(Below(d, 65000, negative));
                }
            }
        }
    }
}

TEST(ToFloatExact, HardCasesGiveTheReferenceBits) {
    std::mt19937_64 random(1717);
    Table table;
    // every binade of the subnormals and the edge below them, the smallest
    // normals, around 1, the largest doubles and the overflow edge
    for (int lead = -1080; lead <= -1018; ++lead)
        AddAroundTies(table, random, lead, lead % 8 == 0);
    for (int lead : {-1000, -700, -300, -64, -20, -1, 0, 1, 10, 52, 53, 63, 64, 100, 500, 1000,
                     1021, 1022, 1023, 1024})
        AddAroundTies(table, random, lead, lead == 0 || lead == 1023);
    std::uniform_int_distribution<int> anyLead(-1022, 1023);
    for (int i = 0; i < 60; ++i)
        AddAroundTies(table, random, anyLead(random), false);

    const char* edges[] = {
        // zero and negative zero, in many spellings
        "0", "-0", "-0.000", "-0e999999", "-.0e-5", "0e-999999999999", "-1e-400", "-1e-324",
        "1e-324", "-2.4703282292062327e-324", "2.4703282292062328e-324", "2.4703282292062327e-324",
        "2.47032822920623272088e-324", "2.47032822920623272089e-324",
        // the smallest subnormal and normal, the largest double and beyond
        "4.9406564584124654E-324", "4.9406564584124655E-324", "7.4109846876186982e-324",
        "2.2250738585072011e-308", "2.2250738585072014e-308", "2.2250738585072012e-308",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.79769313486231580793e308",
        "1.797693134862315807937e308", "1.7976931348623159e308", "-1.7976931348623159e308",
        "1e308", "9.9999999999999999e308", "1e309", "1e310", "10e309",
        // huge and tiny exponents against long runs of zeros
        "0.000000000000000000000000000001e30", "1000000000000000000000000000000e-30",
        "1e-99999999999999999", "-1e-99999999999999999", "1e99999999999999999",
        "0.0000000000000000000000000000000000000001e-300",
        // the everyday texts and the edges of the short way
        "12.5", "-0.0015", "1234.5678", "0.1", "0.3", "99999.99", "9999999999999999999",
        "18446744073709551615", "18446744073709551616", "9999999999999999999e19",
        "9999999999999999999e-27", "1e-27", "1e-28", "1e19", "1e20", "7.450580596923828125e-27",
        // decimals within half an extended unit of a double's halfway point
        "1.0000000000000012212", "1.0000000000000014433",
        "1.00000000000000011102230246251565404236316680908203125000000000001",
        "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203124999999999999",
        "9007199254740993", "9007199254740993.0000000000000000000001", "9007199254740992.9999",
    };
    for (const char* text : edges)
        table.Add(text);

    int doubleRoundings = 0;
    for (const std::string& text : table.texts()) {
        const std::optional<double> expected = ReferenceToFloat(text);
        ASSERT_TRUE(Same(OursToFloat(text), expected))
            << text.substr(0, 120) << (text.size() > 120 ? "..." : "") << ": ours "
            << Bits(OursToFloat(text)) << ", reference " << Bits(expected);
        if (text.size() < 2000 && expected) {
            double nearest = 0;
            std::from_chars(text.data(), text.data() + text.size(), nearest);
            doubleRoundings += !Same(nearest, expected);
        }
    }
    // The table does hold values where the second rounding is what decides.
    EXPECT_GT(doubleRoundings, 50);
}

TEST(ToFloatExact, RandomTextsGiveTheReferenceBits) {
    std::mt19937_64 random(20261221);
    const auto below = [&](std::uint64_t n) { return random() % n; };
    for (int i = 0; i < 20000; ++i) {
        // mostly short mantissas; some long ones, some with leading or trailing zeros
        const std::size_t length =
            i % 50 == 0 ? 20 + below(1500) : (i % 5 == 0 ? 17 + below(12) : 1 + below(19));
        std::string mantissa;
        for (std::size_t k = 0; k < length; ++k)
            mantissa += static_cast<char>('0' + below(10));
        if (i % 7 == 0)
            mantissa.insert(0, below(30), '0');
        if (i % 11 == 0)
            mantissa.append(below(30), '0');
        const std::size_t point = below(mantissa.size() + 1);
        std::string text = (below(2) ? "-" : "") + mantissa.substr(0, point) + "." +
                           mantissa.substr(point);
        // exponents mostly near the everyday range, some to the edges
        const long exponent = i % 3 == 0 ? static_cast<long>(below(700)) - 370
                                         : static_cast<long>(below(60)) - 30;
        text += "e" + std::to_string(exponent);
        ASSERT_TRUE(Same(OursToFloat(text), ReferenceToFloat(text)))
            << text << ": ours " << Bits(OursToFloat(text)) << ", reference "
            << Bits(ReferenceToFloat(text));
    }
}

// The double nearest a value given at high precision.
double NearestDouble(mpfr_ptr v) {
    return mpfr_get_d(v, MPFR_RNDN);
}

double PowerOfTen(int d) {
    const std::string power = "1e" + std::to_string(d);
    double f = 0;
    std::from_chars(power.data(), power.data() + power.size(), f);
    return f;
}

void ExpectRoundToAsReference(double x, int d) {
    const std::optional<double> expected = ReferenceRoundTo(x, d);
    const std::optional<double> ours = OursRoundTo(x, d);
    ASSERT_TRUE(Same(ours, expected)) << std::hexfloat << x << " " << d << ": ours " << Bits(ours)
                                      << ", reference " << Bits(expected);
}

TEST(RoundToExact, HardCasesGiveTheReferenceBits) {
    std::mt19937_64 random(37);
    int doubleRoundings = 0;
    for (int d = -37; d <= 37; ++d) {
        const double f = PowerOfTen(d);
        // quotients of every size up to the 64-bit edge, at a whole number,
        // at a half and next to them
        for (int bits = 0; bits <= 64; ++bits) {
            const std::uint64_t k = bits == 0 ? 0 : (random() >> (64 - bits)) | std::uint64_t(1) << (bits - 1);
            for (double offset : {0.0, 0.5}) {
                Mpfr v(200);
                mpfr_set_uj(v.get(), k, MPFR_RNDN);
                mpfr_add_d(v.get(), v.get(), offset, MPFR_RNDN);
                mpfr_mul_d(v.get(), v.get(), f, MPFR_RNDN);
                const double x = NearestDouble(v.get());
                double below = x, above = x;
                for (int step = 0; step < 3; ++step) {
                    for (double y : {below, above, -below, -above})
                        ExpectRoundToAsReference(y, d);
                    below = std::nextafter(below, 0.0);
                    above = std::nextafter(above, std::numeric_limits<double>::infinity());
                }
            }
        }
        // products n * f where the 64-bit step decides the double
        int found = 0;
        for (int tries = 0; tries < 200000 && found < 4; ++tries) {
            const std::uint64_t n = random() >> (1 + random() % 63);
            if (n == 0)
                continue;
            Mpfr exact(200), extended(64);
            mpfr_set_uj(exact.get(), n, MPFR_RNDN);
            mpfr_mul_d(exact.get(), exact.get(), f, MPFR_RNDN);
            mpfr_set(extended.get(), exact.get(), MPFR_RNDN);
            const double nearest = NearestDouble(exact.get());
            if (Same(nearest, NearestDouble(extended.get())))
                continue;
            ++found;
            ++doubleRoundings;
            for (double y : {nearest, std::nextafter(nearest, 0.0), -nearest})
                ExpectRoundToAsReference(y, d);
        }
    }
    EXPECT_GT(doubleRoundings, 100);

    // zeros, the subnormals, the ends of the range, no numbers
    const double specials[] = {0.0,
                               -0.0,
                               std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min(),
                               0x1.fffffffffffffp-1023,
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               9223372036854775808.0,
                               -9223372036854775808.0,
                               9223372036854774784.0,
                               -9223372036854777856.0,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               0.05,
                               -0.05,
                               0.15,
                               0.25,
                               0.35,
                               2.5,
                               -2.5,
                               1e-300};
    for (int d = -37; d <= 37; ++d) {
        const double f = PowerOfTen(d);
        for (double x : specials)
            ExpectRoundToAsReference(x, d);
        // quotients at the edge of the 64-bit integers
        for (double edge : {9223372036854775808.0, 9223372036854775807.0, 9223372036854775807.5}) {
            Mpfr v(200);
            mpfr_set_d(v.get(), edge, MPFR_RNDN);
            mpfr_mul_d(v.get(), v.get(), f, MPFR_RNDN);
            double x = NearestDouble(v.get());
            for (int step = 0; step < 3; ++step) {
                ExpectRoundToAsReference(x, d);
                ExpectRoundToAsReference(-x, d);
                ExpectRoundToAsReference(std::nextafter(x, 0.0), d);
                ExpectRoundToAsReference(-std::nextafter(x, 0.0), d);
                x = std::nextafter(x, std::numeric_limits<double>::infinity());
            }
        }
    }
}

TEST(RoundToExact, RandomValuesGiveTheReferenceBits) {
    std::mt19937_64 random(6630);
    for (int i = 0; i < 40000; ++i) {
        const int d = static_cast<int>(random() % 75) - 37;
        double x = 0;
        if (i % 2 == 0) {
            x = std::bit_cast<double>(random());  // any bit pattern
        } else {
            // a value near the quotient's everyday range
            x = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 120) - 53 - 60) *
                PowerOfTen(d);
            if (random() & 1)
                x = -x;
        }
        ExpectRoundToAsReference(x, d);
    }
}

}  // namespace
}  // namespace tb::test
