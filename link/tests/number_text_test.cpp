// SPDX-License-Identifier: GPL-3.0-or-later
#include "number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "failure.h"
#include "temp_dir.h"

namespace tb::test {
namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Returns the message of the Failure that f throws. If f returns normally, the result is a marker
// text that equals none of the expected messages, so a missing failure shows up as a plain
// mismatch. An exception of another type is not caught and fails the test by itself.
template <typename F>
std::string FailureMessage(F f) {
    try {
        f();
    } catch (const Failure& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(ToInt, AcceptsDecimalAndHexadecimalForms) {
    // Hexadecimal digits are taken as a 32-bit pattern and the sign is applied afterwards:
    // $FFFFFFFF is -1, so -$FFFFFFFF is 1, and -$80000000 wraps back to the minimum. Leading zeros
    // do not count towards the size limit in either form.
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"0", 0},
        {"-0", 0},
        {"+5", 5},
        {"   42", 42},
        {"007", 7},
        {"2147483647", kIntMax},
        {"-2147483648", kIntMin},
        {"000000000002147483647", kIntMax},
        {"$FFFFFFFF", -1},
        {"$7FFFFFFF", kIntMax},
        {"$80000000", kIntMin},
        {"-$80000000", kIntMin},
        {"-$FFFFFFFF", 1},
        {"-$1", -1},
        {"0x1f", 31},
        {"0X1F", 31},
        {"x10", 16},
        {"X10", 16},
        {" -0x10", -16},
        {"$abcdef", 0xABCDEF},
        {"$000000001", 1},
        {"$0000000000FFFFFFFF", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToInt(c.text), c.expected) << c.text;
    }
}

TEST(ToInt, RefusesAnythingElseNamingTheText) {
    // Spaces are accepted in front but not behind, and a tab is not a space. The range ends differ
    // by form: decimal stops at 2147483647 and -2147483648, while hexadecimal may use all 32 bits,
    // so $100000000 is the first value too large.
    const char* cases[] = {"",
                           " ",
                           "+",
                           "-",
                           " - ",
                           "- 1",
                           "++1",
                           "1.0",
                           "1 ",
                           " 1 ",
                           "1a",
                           "1e3",
                           "\t1",
                           "1,000",
                           "2147483648",
                           "-2147483649",
                           "99999999999999999999",
                           "$",
                           "0x",
                           "-$",
                           "$ 1",
                           "0x-1",
                           "00x1",
                           "$G",
                           "$100000000",
                           "$1FFFFFFFF"};
    for (const char* text : cases) {
        // The message quotes the text exactly as given, spaces and tabs included, rather than a
        // trimmed copy.
        EXPECT_EQ(FailureMessage([&] { ToInt(text); }),
                  "'" + std::string(text) + "' is not a valid integer value")
            << '"' << text << '"';
    }
}

// FailureMessage catches the base type, so the messages alone would not show that callers can
// catch ConversionError specifically.
TEST(ToInt, FailureIsAConversionError) {
    EXPECT_THROW(ToInt("1.5"), ConversionError);
}

TEST(ToFloat, AcceptsTheDecimalGrammar) {
    // Unlike ToInt, trailing spaces are accepted. An exponent mark without digits counts as
    // exponent 0, so "1E" is 1, and a lone point is a mantissa of zero. A value too small for a
    // double becomes 0, while one too large is refused, as the table of refusals below shows.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"0", 0.0},
        {"12.5", 12.5},
        {" 1.5 ", 1.5},
        {"+1.5e3", 1500.0},
        {"-1.5E-3", -0.0015},
        {"1E", 1.0},
        {"1e+", 1.0},
        {"2E-", 2.0},
        {".", 0.0},
        {".5", 0.5},
        {"5.", 5.0},
        {".E7", 0.0},
        {"0.1", 0.1},
        {"0.30000000000000004", 0.30000000000000004},
        {"000000000000000000001.25", 1.25},
        {"1.7976931348623158e308", std::numeric_limits<double>::max()},
        {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
        {"1e-400", 0.0},
        {"0e999999999999999999999", 0.0},
        {"0.000000000000000000000000000001e30", 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToFloat(c.text), c.expected) << c.text;
    }
    // The mantissa alone, 10^400, is far beyond the double range. The result is 1 only if digits
    // and exponent are combined before anything is judged too large.
    EXPECT_EQ(ToFloat("1" + std::string(400, '0') + "e-400"), 1.0);
}

TEST(ToFloat, NegativeZeroKeepsItsSign) {
    // The sign bit is checked directly because -0.0 == 0.0 holds, so an equality check would pass
    // with the sign lost.
    EXPECT_TRUE(std::signbit(ToFloat("-0")));
    EXPECT_TRUE(std::signbit(ToFloat("-.")));
}

// These decimals lie within half a 64-bit unit of a point halfway between two
// doubles: the 64-bit step lands on the halfway point, which then goes to the
// even double, not to the double nearest the decimal.
TEST(ToFloat, RoundsTwiceThroughSixtyFourBits) {
    // The halfway point between the doubles ending in 5 and 6 is about 1.00000000000000122125. The
    // decimal lies just below it, so direct rounding would give the one ending in 5; the 64-bit
    // step moves it onto the tie, and the even 6 wins.
    EXPECT_EQ(ToFloat("1.0000000000000012212"), 0x1.0000000000006p+0);
    // Here the decimal lies just above the point halfway between the doubles ending in 6 and 7, so
    // the two-step result is the lower one instead of the nearer 7.
    EXPECT_EQ(ToFloat("1.0000000000000014433"), 0x1.0000000000006p+0);
    // The text is slightly more than 1 + 2^-53. Direct rounding would go up to the next double,
    // but the tiny tail is lost at 64 bits and the remaining tie goes to 1.0.
    EXPECT_EQ(ToFloat("1.00000000000000011102230246251565404236316680908203125000000000001"), 1.0);
}

TEST(ToFloat, RefusesAnythingElseNamingTheText) {
    // A mantissa needs a digit or a point: "E5" is refused although ".E7" is accepted.
    // "1.7976931348623159e308" lies just past the largest double and is refused instead of
    // becoming infinity.
    const char* cases[] = {"",
                           "   ",
                           "+",
                           "-",
                           "- 1",
                           "E5",
                           "e",
                           "1.2.3",
                           "1e5.5",
                           "1,5",
                           "1.5x",
                           "\t1",
                           "1 e5",
                           "1e 5",
                           "1ee5",
                           "0x10",
                           "inf",
                           "nan",
                           "1e309",
                           "-1e309",
                           "1.7976931348623159e308",
                           "1e99999999999999999999"};
    for (const char* text : cases) {
        EXPECT_EQ(FailureMessage([&] { ToFloat(text); }),
                  "'" + std::string(text) + "' is not a valid floating point value")
            << '"' << text << '"';
    }
}

TEST(IntText, WritesSixtyFourBitRange) {
    EXPECT_EQ(IntText(0), "0");
    EXPECT_EQ(IntText(-1), "-1");
    EXPECT_EQ(IntText(1234567), "1234567");
    // The minimum has no positive counterpart in 64 bits, so a version that negates first and then
    // writes the digits would overflow here.
    EXPECT_EQ(IntText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(IntText(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
}

TEST(FloatText, FifteenDigitsHalfAwayFromZeroOfTheExactValue) {
    // Rounding to fifteen digits comes first, and the notation is chosen from the result:
    // 999999999999999.5 becomes 1E15, while 999999999999999.4 stays plain. Plain notation reaches
    // down to 0.0001, and 0.00005 is written 5E-5. Negative zero loses its sign.
    const struct {
        double x;
        const char* expected;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {12, "12"},
        {100, "100"},
        {12.5, "12.5"},
        {-0.3, "-0.3"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {-2.0 / 3, "-0.666666666666667"},
        {1234.5678, "1234.5678"},
        // exact ties at the sixteenth digit go away from zero
        {12345678901234.25, "12345678901234.3"},
        {-12345678901234.25, "-12345678901234.3"},
        {12345678901234.75, "12345678901234.8"},
        {1000000000000005.0, "1.00000000000001E15"},
        // a written 5 at the sixteenth digit that the double holds as 4999...
        {0.1234567890123455, "0.123456789012345"},
        {0.1234567890123465, "0.123456789012346"},
        // the switches to scientific notation, judged after rounding
        {0.0001, "0.0001"},
        {0.00009999999999999999, "0.0001"},
        {0.0000999999999999, "9.99999999999E-5"},
        {0.00005, "5E-5"},
        {1.5e-7, "1.5E-7"},
        {1.23e-5, "1.23E-5"},
        {-1e-300, "-1E-300"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.4, "999999999999999"},
        {999999999999999.5, "1E15"},
        {1e14, "100000000000000"},
        {123456789012345.6, "123456789012346"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {1.5e300, "1.5E300"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {kNan, "NAN"},
        {kInf, "INF"},
        {-kInf, "-INF"},
    };
    for (const auto& c : cases) {
        // hexfloat prints the exact double in a failure message; its usual decimal form could look
        // the same for neighbouring values.
        EXPECT_EQ(FloatText(c.x), c.expected) << std::hexfloat << c.x;
    }
}

// Reference: all exact digits of the double, the first fifteen kept and
// rounded up on a sixteenth digit of 5 or more.
std::string ReferenceSignificand(double x, int& exponent) {
    // One digit, a point, 800 decimals and the exponent fit well within 1000 characters. A double
    // has at most 767 significant digits, so 800 decimals give its exact expansion.
    char buf[1000];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 800);
    std::string s(buf, r.ptr);
    const std::size_t e = s.find('e');
    exponent = std::stoi(s.substr(e + 1));
    // Joins the digit before the point with the decimals after it: for "1.25e+01" e is 4, and "1"
    // plus the two characters from position 2 give "125".
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    // Since the expansion is exact, the sixteenth digit alone decides: 5 or more means at least
    // half a unit, whatever follows it.
    const bool up = digits[15] >= '5';
    digits.resize(15);
    // The condition steps i down before the body runs, so the first digit visited is index 14, the
    // fifteenth. When nothing is to be rounded up, the loop is not entered.
    for (std::size_t i = 15; up && i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            break;
        }
        digits[i] = '0';
        // A carry out of the first digit means all fifteen were nines: 999999999999999 turns into
        // 1 followed by zeros, still fifteen digits long, and the exponent grows by one.
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        }
    }
    // Trailing zeros are dropped to match the digits the tests extract from the text. For a
    // non-zero x the first digit is not 0, so the result is not empty.
    return digits.substr(0, digits.find_last_not_of('0') + 1);
}

TEST(FloatText, AgreesWithTheExactExpansionAcrossMagnitudes) {
    // The fixed seed makes a failing value come up again on the next run.
    std::mt19937_64 random(20240601);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns, and short decimals whose expansion ends early.
        double x = std::bit_cast<double>(bits(random));
        // Odd rounds replace the random pattern with thousandths below 100000, such as 12345.678,
        // which have at most eight significant digits.
        if (i % 2)
            x = static_cast<double>(bits(random) % 100000000) / 1000.0;
        // Random patterns include infinities and NaNs, which have no exponent for the reference to
        // parse, and zero has no significant digits to compare.
        if (!std::isfinite(x) || x == 0)
            continue;
        int exponent = 0;
        const std::string digits = ReferenceSignificand(x, exponent);
        const std::string text = FloatText(x);
        const std::string plain = text.substr(text[0] == '-' ? 1 : 0);
        std::string seen;
        // Without an 'E', find returns npos and substr takes the whole text, so one loop serves
        // both notations.
        for (char c : plain.substr(0, plain.find('E'))) {
            if (c != '.')
                seen += c;
        }
        // Zeros at either end only place the point: 0.0015 yields "00015" and then "15", and 1200
        // yields "12". Size and sign are checked separately below.
        seen.erase(0, std::min(seen.find_first_not_of('0'), seen.size()));
        seen.erase(seen.find_last_not_of('0') + 1);
        ASSERT_EQ(seen, digits) << text;
        ASSERT_EQ(text[0] == '-', x < 0) << text;
        // The exponent comes from the rounded reference digits, so this also covers values that
        // rounding carries across a notation limit.
        ASSERT_EQ(text.find('E') == std::string::npos, exponent >= -4 && exponent < 15) << text;
        // Writing must be stable: reading the fifteen-digit text back and writing it again gives
        // the same text, even where the double itself has changed.
        ASSERT_EQ(FloatText(ToFloat(text)), text);
    }
}

// Values whose exact expansion ends within 25 significant digits or just past
// them (m * 2^k, where the digits run out near the 25th), and integers near
// 10^25: every text still has the exact value's digits.
TEST(FloatText, AgreesWithTheExactExpansionOfShortAndLongDyadics) {
    // The list surrounds the change from 25 to 26 digits: 2^83 is about 9.67e24 and 2^84 about
    // 1.93e25, with 1e25 and the doubles just below it in between.
    std::vector<double> values = {1e25, std::nextafter(1e25, 0.0), 9.999999999999999e24,
                                  1e24, 0x1p83, 0x1p84, 12.5, 0.5, 1.0};
    for (int k = -90; k <= 90; ++k) {
        for (double m : {1.0, 3.0, 5.0, 7.0, 255.0, 1023.0, 9007199254740991.0}) {
            // ldexp only shifts the exponent, so each value is exactly m * 2^k. The largest
            // factor, 9007199254740991, is 2^53 - 1 and fills the whole mantissa.
            values.push_back(std::ldexp(m, k));
        }
    }
    for (double v : values) {
        // Both signs are tried because the reference works on the absolute value; a negative
        // number must produce the same digits.
        for (double x : {v, -v}) {
            int exponent = 0;
            const std::string digits = ReferenceSignificand(x, exponent);
            const std::string text = FloatText(x);
            std::string seen;
            const std::string plain = text.substr(text[0] == '-' ? 1 : 0);
            for (char c : plain.substr(0, plain.find('E'))) {
                if (c != '.')
                    seen += c;
            }
            seen.erase(0, std::min(seen.find_first_not_of('0'), seen.size()));
            seen.erase(seen.find_last_not_of('0') + 1);
            EXPECT_EQ(seen, digits) << text << " " << x;
        }
    }
}

// The platform's "%f" first takes the value to 18 significant digits (nearest,
// ties to even), then rounds that decimal to two places on a third decimal of
// 5 or more, away from zero.
TEST(Fixed2, RoundsTheEighteenDigitDecimalHalfAwayFromZero) {
    // 2.675 is stored as 2.67499999999999982..., whose third decimal is 4, hence 2.67; 0.125 is
    // exact and goes up to 0.13. With sixteen digits before the point, the 18-digit step leaves
    // two decimals, so 1000000000000000.125 is already .12 by then. A result of zero carries no
    // sign, and large values stay in plain notation.
    const struct {
        double x;
        const char* expected;
    } cases[] = {
        {7.354, "7.35"},
        {100, "100.00"},
        {12, "12.00"},
        {-0.5, "-0.50"},
        {0.125, "0.13"},
        {-0.125, "-0.13"},
        {0.375, "0.38"},
        {123456789.125, "123456789.13"},
        {99.995, "100.00"},
        // the double sits just below the written 5: no rounding up
        {1.005, "1.00"},
        {2.675, "2.67"},
        {0.995, "0.99"},
        {9.995, "9.99"},
        // ...unless the 18-digit step has already carried into the 5
        {1032114233.005, "1032114233.01"},
        {1069748783941.995, "1069748783942.00"},
        // ties at the nineteenth digit go to even in the 18-digit step
        {1000000000000000.125, "1000000000000000.12"},
        {1000000000000000.625, "1000000000000000.62"},
        {0.005, "0.01"},
        {-0.005, "-0.01"},
        {0.0049, "0.00"},
        {1e-10, "0.00"},
        {0.0, "0.00"},
        {-0.0, "0.00"},
        {-0.004, "0.00"},
        {-1e-300, "0.00"},
        {1e20, "100000000000000000000.00"},
        {kNan, "NAN"},
        {-kInf, "-INF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fixed2(c.x), c.expected) << std::hexfloat << c.x;
    }
}

TEST(HexText, UpperCaseZeroPaddedNeverTruncated) {
    // The width is a minimum: shorter numbers are padded with zeros, longer ones keep all their
    // digits, and zero at width 0 still gives one digit.
    EXPECT_EQ(HexText(0x0301, 4), "0301");
    EXPECT_EQ(HexText(0x5, 2), "05");
    EXPECT_EQ(HexText(0x1234, 2), "1234");
    EXPECT_EQ(HexText(0xABCDEF, 0), "ABCDEF");
    EXPECT_EQ(HexText(0, 0), "0");
    EXPECT_EQ(HexText(0xFFFFFFFF, 4), "FFFFFFFF");
    EXPECT_EQ(HexText(1, 10), "0000000001");
}

TEST(Round, HalvesGoToTheEvenNeighbour) {
    // Some rows defeat the shortcut of adding 0.5 and cutting off: 0.49999999999999994 + 0.5
    // rounds to 1.0 in double arithmetic, and 4503599627370497 + 0.5 rounds to the next even
    // integer.
    const struct {
        double x;
        std::int64_t expected;
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {-0.5, 0},
        {1.5, 2},
        {0.49999999999999994, 0},
        {2.4999999999999996, 2},
        {2.5000000000000004, 3},
        {-1.2, -1},
        {-1.7, -2},
        {4503599627370497.0, 4503599627370497},
        {9223372036854774784.0, 9223372036854774784},
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Round(c.x), c.expected) << c.x;
    }
}

TEST(Round, OutOfRangeIsAnInvalidOperationNotGarbage) {
    // 2^63 is the first double above the 64-bit range, and -9223372036854777856 is the first one
    // below it; -2^63 itself fits and is accepted in the test before.
    for (double x : {9223372036854775808.0, -9223372036854777856.0, kInf, -kInf, kNan}) {
        EXPECT_EQ(FailureMessage([&] { Round(x); }), "Invalid floating point operation") << x;
    }
}

// The quotient is rounded to 64 bits before it is rounded to an integer:
// 0.75 / 0.1 is 7.4999999999999996 there, where a double quotient would be
// exactly 7.5 and go to 8.
TEST(RoundTo, QuotientAtSixtyFourBits) {
    // The result is the rounded quotient times the power of ten, which need not be the double
    // nearest the decimal. 0.3 gives 3 * 0.1 = 0x1.3333333333334p-2, one unit above the literal
    // 0.3, so several expected values are written in hexadecimal to fix the exact bits.
    const struct {
        double x;
        int digit;
        double expected;
    } cases[] = {
        {12.34, -1, 0x1.899999999999ap+3},
        {12.0, -1, 12.0},
        {0.75, -1, 0x1.6666666666667p-1},
        {-0.75, -1, -0x1.6666666666667p-1},
        {1.55, -1, 1.5},
        {1.75, -1, 0x1.b333333333334p+0},
        {0.3, -1, 0x1.3333333333334p-2},
        {0.05, -1, 0.0},
        {0.0085, -3, 0x1.26e978d4fdf3cp-7},
        {-0.0085, -3, -0x1.26e978d4fdf3cp-7},
        {0.0055, -3, 0.005},
        {1234.5678, -3, 1234.568},
        {2.5, 0, 2.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundTo(c.x, c.digit), c.expected) << c.x << " " << c.digit;
    }
    EXPECT_EQ(FloatText(RoundTo(12.34, -1)), "12.3");
    EXPECT_EQ(FloatText(RoundTo(12.0, -1)), "12");
    // The stored value is one unit above the double 0.7; fifteen digits hide that difference, so
    // the text is still clean.
    EXPECT_EQ(FloatText(RoundTo(0.75, -1)), "0.7");
}

// Round gives an integer, and an integer zero has no sign: a quotient that
// rounds to zero gives +0, whatever the sign of x.
TEST(RoundTo, AQuotientRoundedToZeroGivesPositiveZero) {
    const struct {
        double x;
        int digit;
    } cases[] = {
        {-0.0, -1},    {-0.04, -1}, {-0.05, -1}, {-0.0004, -3}, {-0.0005, -3},
        {-1e-300, -3}, {-0.4, 0},   {0.0, -1},   {0.04, -1},    {-0.0, -3},
    };
    for (const auto& c : cases) {
        const double r = RoundTo(c.x, c.digit);
        EXPECT_EQ(r, 0.0) << c.x << " " << c.digit;
        // Equality cannot tell +0 from -0, so the sign bit is checked as well.
        EXPECT_FALSE(std::signbit(r)) << c.x << " " << c.digit;
    }
    // The counterpart: -0.06 / 0.1 is about -0.6 and rounds to -1, so the result is not zero and
    // keeps its minus sign.
    EXPECT_TRUE(std::signbit(RoundTo(-0.06, -1)));
}

TEST(RoundTo, QuotientBeyondSixtyFourBitsIsAnInvalidOperation) {
    // The quotient is about 1e301, far beyond a 64-bit integer, and fails with the same message as
    // Round.
    EXPECT_EQ(FailureMessage([] { RoundTo(1e300, -1); }), "Invalid floating point operation");
    EXPECT_EQ(FailureMessage([] { RoundTo(kNan, -3); }), "Invalid floating point operation");
}

// A process locale with a decimal comma must not leak into the texts. The
// locale is compiled into a temporary folder when the system has none; with
// neither (no package `locales`) the test fails rather than pass unchecked.
const char* CommaLocale(const TempDir& dir) {
    // A successful setlocale does more than probe: it switches the whole process to that locale,
    // which is what the caller relies on. A failed one returns null and changes nothing.
    for (const char* name : {"de_DE.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_ALL, name))
            return name;
    }
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + dir.file("de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return nullptr;
    // LOCPATH makes glibc look in the temporary folder for the locale just compiled there.
    setenv("LOCPATH", dir.path().c_str(), 1);
    const char* chosen = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // The variable is needed just for the call above; the chosen locale stays active after it is
    // removed.
    unsetenv("LOCPATH");
    return chosen ? "de_DE.UTF-8" : nullptr;
}

TEST(NumberTexts, IgnoreTheProcessLocale) {
    // Declared before the lookup so that the folder, and a locale compiled into it, exists until
    // the test ends.
    TempDir dir;
    if (!CommaLocale(dir))
        FAIL() << "no locale with a decimal comma: install the package locales (scripts/setup.sh)";
    // Checks the precondition itself: if the decimal point were still '.', the expectations below
    // would pass without proving anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(FloatText(12.5), "12.5");
    EXPECT_EQ(FloatText(1.5e-7), "1.5E-7");
    EXPECT_EQ(Fixed2(7.354), "7.35");
    EXPECT_EQ(ToFloat("12.5"), 12.5);
    EXPECT_EQ(RoundTo(12.34, -1), 0x1.899999999999ap+3);
    // The comma is refused even while it is the locale's own decimal sign.
    EXPECT_THROW(ToFloat("12,5"), ConversionError);
    // The locale belongs to the whole process, so it is set back for tests that run after this
    // one.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace tb::test
