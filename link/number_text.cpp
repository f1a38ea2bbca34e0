// The number texts are computed from exact values: std::to_chars gives the
// exact decimal digits of a double, MPFR at 64 bits stands in for the
// extended-precision steps, so no result depends on the locale, the FPU
// rounding mode or the width of long double.
#include "number_text.h"

#include <mpfr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "failure.h"

namespace tb {

namespace {

constexpr mpfr_prec_t kExtendedBits = 64;

// An MPFR number at the precision of the extended format, freed on scope exit.
class Extended {
  public:
    Extended() { mpfr_init2(value_, kExtendedBits); }
    ~Extended() { mpfr_clear(value_); }
    Extended(const Extended&) = delete;
    Extended& operator=(const Extended&) = delete;
    mpfr_ptr get() { return value_; }

  private:
    mpfr_t value_;
};

[[noreturn]] void FailInt(std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

[[noreturn]] void FailFloat(std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

[[noreturn]] void FailInvalidOperation() {
    throw Failure("Invalid floating point operation");
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigit(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decimal digits of |x| in scientific form: digits[0] is the leading digit,
// whose place value is 10^exponent.
struct Digits {
    std::string digits;
    int exponent = 0;
};

// |x| (finite, non-zero) correctly rounded to `count` significant digits,
// ties to even; with enough digits the expansion is exact.
Digits ScientificDigits(double x, int count) {
    char buf[800];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific,
                                 count - 1);
    const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = s.find('e');
    Digits d;
    d.digits.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < e; ++i) {
        if (s[i] != '.')
            d.digits.push_back(s[i]);
    }
    const char* expBegin = s.data() + e + 1;
    if (*expBegin == '+')
        ++expBegin;
    std::from_chars(expBegin, s.data() + s.size(), d.exponent);
    return d;
}

// The first 16 significant digits of the exact value of |x|. 25 correctly
// rounded digits give them unless digits 17-25 came out all zero, which is
// where a carry may have reached digit 16; the exact expansion settles it
// (a double has at most 767 significant digits).
// Whether the exact decimal expansion of |x| (finite, non-zero) has at most
// 25 significant digits, so that 25 correctly rounded digits are exact. With
// |x| = m * 2^k, m odd: an integer below 10^25 when k >= 0; otherwise the
// expansion's digits are those of m * 5^-k, which has no trailing zero.
__extension__ typedef unsigned __int128 Wide;

bool ExactInTwentyFiveDigits(double x) {
    int e = 0;
    const double f = std::frexp(std::fabs(x), &e);  // |x| = f * 2^e, 0.5 <= f < 1
    auto m = static_cast<std::uint64_t>(std::ldexp(f, 64 - 11));
    int k = e - (64 - 11);
    while ((m & 1) == 0) {
        m >>= 1;
        ++k;
    }
    constexpr Wide kLimit = static_cast<Wide>(10'000'000'000'000ULL) * 1'000'000'000'000ULL;  // 10^25
    if (k >= 0)
        return std::fabs(x) < 1e25 && k < 64 &&
               (static_cast<Wide>(m) << k) < kLimit;
    Wide p = m;
    for (int i = 0; i < -k; ++i) {
        p *= 5;
        if (p >= kLimit)
            return false;
    }
    return p < kLimit;
}

Digits SixteenExactDigits(double x) {
    Digits d = ScientificDigits(x, 25);
    if (d.digits.find_first_not_of('0', 16) == std::string::npos && !ExactInTwentyFiveDigits(x))
        d = ScientificDigits(x, 780);
    d.digits.resize(16);
    return d;
}

// Adds one unit in the last place of a decimal digit string; returns true
// when the carry ran out of the string (all nines became zeros).
bool IncrementDigits(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

std::string NonFiniteText(double x) {
    if (std::isnan(x))
        return "NAN";
    return x < 0 ? "-INF" : "INF";
}

}  // namespace

std::int32_t ToInt(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n)
        FailInt(text);

    bool hex = false;
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
        hex = true;
        i += 1;
    } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == n)
        FailInt(text);

    if (hex) {
        std::uint32_t pattern = 0;
        int significant = 0;
        for (; i < n; ++i) {
            const int d = HexDigit(text[i]);
            if (d < 0)
                FailInt(text);
            if (pattern != 0 || d != 0)
                ++significant;
            if (significant > 8)
                FailInt(text);
            pattern = pattern * 16 + static_cast<std::uint32_t>(d);
        }
        if (negative)
            pattern = 0u - pattern;
        return static_cast<std::int32_t>(pattern);
    }

    // Magnitudes are capped just above the int32 range, so no overflow.
    constexpr std::uint64_t kLimit = 2147483648u;
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        if (!IsDigit(text[i]))
            FailInt(text);
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (magnitude > kLimit)
            FailInt(text);
    }
    if (!negative && magnitude == kLimit)
        FailInt(text);
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

double ToFloat(std::string_view text) {
    std::size_t i = 0;
    std::size_t end = text.size();
    while (i < end && text[i] == ' ')
        ++i;
    while (end > i && text[end - 1] == ' ')
        --end;
    if (i == end)
        FailFloat(text);

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }

    // The mantissa's digits without the point, and the count after it.
    std::string mantissa;
    std::int64_t fractionDigits = 0;
    bool point = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            mantissa.push_back(c);
            if (point)
                ++fractionDigits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (mantissa.empty() && !point)
        FailFloat(text);

    // Exponent digits saturate far beyond any value a double can take.
    constexpr std::int64_t kExponentCap = 1'000'000'000'000'000;
    std::int64_t exponent = 0;
    if (i < end && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < end && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        for (; i < end && IsDigit(text[i]); ++i) {
            exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentCap);
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != end)
        FailFloat(text);

    // value = significant * 10^scale, significant without leading or trailing zeros.
    const std::size_t first = mantissa.find_first_not_of('0');
    if (first == std::string::npos)
        return negative ? -0.0 : 0.0;
    const std::size_t last = mantissa.find_last_not_of('0');
    const std::string significant = mantissa.substr(first, last + 1 - first);
    const std::int64_t scale =
        exponent - fractionDigits + static_cast<std::int64_t>(mantissa.size() - 1 - last);
    // The value lies in [10^(order-1), 10^order).
    const std::int64_t order = scale + static_cast<std::int64_t>(significant.size());
    if (order > 310)
        FailFloat(text);
    if (order < -400)
        return negative ? -0.0 : 0.0;

    const std::string exact = (negative ? "-" : "") + significant + "e" + std::to_string(scale);
    Extended value;
    mpfr_strtofr(value.get(), exact.c_str(), nullptr, 10, MPFR_RNDN);
    const double result = mpfr_get_d(value.get(), MPFR_RNDN);
    if (std::isinf(result))
        FailFloat(text);
    return result;
}

std::string IntText(std::int64_t n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

std::string FloatText(double x) {
    if (!std::isfinite(x))
        return NonFiniteText(x);
    if (x == 0)
        return "0";

    Digits d = SixteenExactDigits(x);
    const bool up = d.digits[15] >= '5';
    d.digits.resize(15);
    if (up && IncrementDigits(d.digits)) {
        d.digits.insert(d.digits.begin(), '1');
        d.digits.pop_back();
        ++d.exponent;
    }
    d.digits.erase(d.digits.find_last_not_of('0') + 1);

    std::string out = x < 0 ? "-" : "";
    const int e = d.exponent;
    const auto count = static_cast<int>(d.digits.size());
    if (e >= -4 && e < 15) {
        if (e < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-e - 1), '0');
            out += d.digits;
        } else if (count <= e + 1) {
            out += d.digits;
            out.append(static_cast<std::size_t>(e + 1 - count), '0');
        } else {
            out.append(d.digits, 0, static_cast<std::size_t>(e + 1));
            out += '.';
            out.append(d.digits, static_cast<std::size_t>(e + 1));
        }
    } else {
        out += d.digits[0];
        if (count > 1) {
            out += '.';
            out.append(d.digits, 1);
        }
        out += 'E';
        out += IntText(e);
    }
    return out;
}

std::string Fixed2(double x) {
    if (!std::isfinite(x))
        return NonFiniteText(x);

    // The hundredths of |x| as a digit string, and the digit after them.
    std::string hundredths;
    char next = '0';
    if (x != 0) {
        const Digits d = ScientificDigits(x, 18);
        const int e = d.exponent;
        const int kept = e + 3;  // digits with a place value of 0.01 or more
        for (int i = 0; i < kept; ++i) {
            hundredths += i < 18 ? d.digits[static_cast<std::size_t>(i)] : '0';
        }
        if (kept >= 0 && kept < 18)
            next = d.digits[static_cast<std::size_t>(kept)];
    }
    if (hundredths.size() < 3)
        hundredths.insert(0, 3 - hundredths.size(), '0');
    if (next >= '5' && IncrementDigits(hundredths))
        hundredths.insert(hundredths.begin(), '1');

    const bool zero = hundredths.find_first_not_of('0') == std::string::npos;
    std::string out = (x < 0 && !zero) ? "-" : "";
    out.append(hundredths, 0, hundredths.size() - 2);
    out += '.';
    out.append(hundredths, hundredths.size() - 2);
    return out;
}

std::string HexText(std::uint32_t n, int k) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[n & 0xF]);
        n >>= 4;
    } while (n != 0);
    if (static_cast<int>(out.size()) < k) {
        out.insert(0, static_cast<std::size_t>(k) - out.size(), '0');
    }
    return out;
}

std::int64_t Round(double x) {
    constexpr double kTwo63 = 9223372036854775808.0;
    if (!(x >= -kTwo63 && x < kTwo63))
        FailInvalidOperation();
    double whole = std::trunc(x);
    const double fraction = std::fabs(x - whole);  // exact
    const double away = x < 0 ? -1.0 : 1.0;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0))
        whole += away;
    return static_cast<std::int64_t>(whole);
}

double RoundTo(double x, int d) {
    if (d < -37 || d > 37)
        throw std::out_of_range("RoundTo: digit out of range");
    const std::string power = "1e" + std::to_string(d);
    double f = 0;
    std::from_chars(power.data(), power.data() + power.size(), f);

    Extended q;
    mpfr_set_d(q.get(), x, MPFR_RNDN);
    mpfr_div_d(q.get(), q.get(), f, MPFR_RNDN);
    mpfr_rint(q.get(), q.get(), MPFR_RNDN);
    if (!mpfr_fits_intmax_p(q.get(), MPFR_RNDN))
        FailInvalidOperation();
    // The rounded quotient is an integer, and an integer zero has no sign.
    if (mpfr_zero_p(q.get()))
        mpfr_set_zero(q.get(), 1);
    mpfr_mul_d(q.get(), q.get(), f, MPFR_RNDN);
    return mpfr_get_d(q.get(), MPFR_RNDN);
}

}  // namespace tb
