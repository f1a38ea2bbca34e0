// SPDX-License-Identifier: GPL-3.0-or-later
// The number texts are computed from exact values: std::to_chars gives the
// exact decimal digits of a double, and the extended-precision steps (a 64-bit
// mantissa, an exponent without bounds) are done with integers, so no result
// depends on the locale, the FPU rounding mode or the width of long double.
#include "number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "failure.h"

namespace tb {

namespace {

[[noreturn]] void FailInt(std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

[[noreturn]] void FailFloat(std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

[[noreturn]] void FailInvalidOperation() {
    throw Failure("Invalid floating point operation");
}

__extension__ typedef unsigned __int128 Wide;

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

// ---- The extended format, computed exactly ---------------------------------
//
// An extended value is ±mantissa * 2^exponent with a 64-bit mantissa whose top
// bit is set (or zero), and an exponent without practical bounds: every step
// that rounds to it is done here on exact integers, nearest with ties to even.

struct Extended {
    std::uint64_t mantissa = 0;  // 0, or in [2^63, 2^64)
    std::int64_t exponent = 0;
};

int BitLength(Wide v) {
    const auto high = static_cast<std::uint64_t>(v >> 64);
    if (high != 0)
        return 128 - std::countl_zero(high);
    return 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

// value * 2^exponent, plus something positive below one unit of value's last
// bit when `sticky`, rounded to 64 bits. A sticky value must have 65 bits or
// more, so that its rounding bit is known.
Extended RoundToExtended(Wide value, bool sticky, std::int64_t exponent) {
    const int length = BitLength(value);
    if (length <= 64) {
        const int shift = 64 - length;
        return {static_cast<std::uint64_t>(value) << shift, exponent - shift};
    }
    const int dropped = length - 64;
    const Wide rest = value & ((Wide(1) << dropped) - 1);
    const Wide half = Wide(1) << (dropped - 1);
    auto mantissa = static_cast<std::uint64_t>(value >> dropped);
    exponent += dropped;
    if (rest > half || (rest == half && (sticky || (mantissa & 1) != 0))) {
        if (++mantissa == 0) {
            mantissa = std::uint64_t(1) << 63;
            ++exponent;
        }
    }
    return {mantissa, exponent};
}

// The double nearest the extended value (ties to even, subnormals at their
// own precision), an infinity beyond the double range.
double ExtendedToDouble(bool negative, Extended x) {
    const std::uint64_t sign = negative ? std::uint64_t(1) << 63 : 0;
    if (x.mantissa == 0)
        return std::bit_cast<double>(sign);
    const std::int64_t lead = x.exponent + 63;  // the place of the top bit
    constexpr std::uint64_t kInfinity = 0x7FF0000000000000;
    if (lead > 1023)
        return std::bit_cast<double>(sign | kInfinity);
    // A normal double keeps 53 bits; a subnormal keeps the bits from 2^-1074 up.
    const std::int64_t dropped = lead >= -1022 ? 11 : 11 + (-1022 - lead);
    if (dropped > 64)  // below half the smallest subnormal
        return std::bit_cast<double>(sign);
    const Wide m = x.mantissa;
    std::uint64_t kept = static_cast<std::uint64_t>(m >> dropped);
    const Wide rest = m & ((Wide(1) << dropped) - 1);
    const Wide half = Wide(1) << (dropped - 1);
    if (rest > half || (rest == half && (kept & 1) != 0))
        ++kept;
    if (dropped > 11)  // subnormal: kept counts units of 2^-1074 (2^52 of them is the smallest normal)
        return std::bit_cast<double>(sign | kept);
    std::int64_t biased = lead + 1023;
    if (kept == std::uint64_t(1) << 53) {
        kept >>= 1;
        ++biased;
    }
    if (biased > 2046)
        return std::bit_cast<double>(sign | kInfinity);
    return std::bit_cast<double>(sign | static_cast<std::uint64_t>(biased) << 52 |
                                 (kept & ((std::uint64_t(1) << 52) - 1)));
}

// |x| = mantissa * 2^exponent with the mantissa in [2^52, 2^53); x finite, non-zero.
struct Binary {
    std::uint64_t mantissa;
    int exponent;
};

Binary Decompose(double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x) & ~(std::uint64_t(1) << 63);
    const auto biased = static_cast<int>(bits >> 52);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    if (biased != 0)
        return {fraction | std::uint64_t(1) << 52, biased - 1075};
    const int shift = std::countl_zero(fraction) - 11;
    return {fraction << shift, -1074 - shift};
}

// A natural number of a few thousand bits, enough for the exact decimal
// conversion below (its largest operands stay under 2 800 bits).
class Natural {
  public:
    explicit Natural(std::uint64_t v = 0) {
        if (v != 0)
            limb_[size_++] = v;
    }

    // *this = *this * factor + addend
    void MultiplyAdd(std::uint64_t factor, std::uint64_t addend) {
        Wide carry = addend;
        for (int i = 0; i < size_; ++i) {
            const Wide t = Wide(limb_[i]) * factor + carry;
            limb_[i] = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
        if (carry != 0)
            Append(static_cast<std::uint64_t>(carry));
    }

    void MultiplyByPowerOfFive(std::int64_t n) {
        constexpr std::uint64_t kFive27 = 7'450'580'596'923'828'125ULL;  // 5^27
        for (; n >= 27; n -= 27)
            MultiplyAdd(kFive27, 0);
        std::uint64_t rest = 1;
        for (; n > 0; --n)
            rest *= 5;
        MultiplyAdd(rest, 0);
    }

    void ShiftLeft(std::int64_t bits) {
        const auto limbs = static_cast<int>(bits / 64);
        const auto shift = static_cast<int>(bits % 64);
        if (size_ == 0)
            return;
        if (size_ + limbs + 1 > kLimbs)
            throw std::length_error("number text: operand beyond its bound");
        if (shift != 0) {
            limb_[size_] = 0;
            for (int i = size_; i > 0; --i)
                limb_[i] = limb_[i] << shift | limb_[i - 1] >> (64 - shift);
            limb_[0] <<= shift;
            ++size_;
        }
        if (limbs != 0) {
            for (int i = size_; i-- > 0;)
                limb_[i + limbs] = limb_[i];
            std::fill(limb_.begin(), limb_.begin() + limbs, 0);
            size_ += limbs;
        }
        Trim();
    }

    void ShiftRightOne() {
        for (int i = 0; i < size_; ++i) {
            limb_[i] = limb_[i] >> 1 | (i + 1 < size_ ? limb_[i + 1] << 63 : 0);
        }
        Trim();
    }

    // *this -= other, other <= *this
    void Subtract(const Natural& other) {
        std::uint64_t borrow = 0;
        for (int i = 0; i < size_; ++i) {
            const std::uint64_t b = i < other.size_ ? other.limb_[i] : 0;
            const std::uint64_t d = limb_[i] - b - borrow;
            borrow = (limb_[i] < b || (limb_[i] == b && borrow != 0)) ? 1 : 0;
            limb_[i] = d;
        }
        Trim();
    }

    friend bool operator>=(const Natural& a, const Natural& b) {
        if (a.size_ != b.size_)
            return a.size_ > b.size_;
        for (int i = a.size_; i-- > 0;) {
            if (a.limb_[i] != b.limb_[i])
                return a.limb_[i] > b.limb_[i];
        }
        return true;
    }

    bool IsZero() const { return size_ == 0; }

    std::int64_t BitLength() const {
        return size_ == 0 ? 0 : 64 * size_ - std::countl_zero(limb_[size_ - 1]);
    }

  private:
    static constexpr int kLimbs = 64;

    void Append(std::uint64_t v) {
        if (size_ == kLimbs)
            throw std::length_error("number text: operand beyond its bound");
        limb_[size_++] = v;
    }

    void Trim() {
        while (size_ > 0 && limb_[size_ - 1] == 0)
            --size_;
    }

    std::array<std::uint64_t, kLimbs> limb_{};
    int size_ = 0;
};

// The digits of a decimal mantissa, its point (if any) skipped.
class MantissaDigits {
  public:
    MantissaDigits(std::string_view text, std::size_t point) : text_(text), point_(point) {}
    std::size_t size() const { return text_.size() - (point_ < text_.size() ? 1 : 0); }
    int operator[](std::size_t i) const { return text_[i < point_ ? i : i + 1] - '0'; }

  private:
    std::string_view text_;
    std::size_t point_;
};

// Significant digits beyond this many cannot change the 64-bit rounding of a
// value of 10^-324 or more: a point halfway between two extended values,
// M * 2^E with M odd below 2^65, has at most 818 significant digits there
// (E >= -1141; M * 5^-E < 10^818), so within one unit of the 830th digit there
// is none, and the digits after it only count as "something more".
constexpr std::size_t kKeptDigits = 830;

// digits[first, first + count) * 10^scale rounded to the extended format,
// `sticky` adding something below one unit of the last digit. count >= 1,
// the first digit non-zero; the value lies in [10^-324, 10^311).
Extended DecimalToExtended(const MantissaDigits& digits, std::size_t first, std::size_t count,
                           bool sticky, std::int64_t scale) {
    std::uint64_t small = 0;
    if (count <= 19 && !sticky) {
        for (std::size_t i = 0; i < count; ++i)
            small = small * 10 + static_cast<std::uint64_t>(digits[first + i]);
        // The everyday texts: a short mantissa and a small exponent.
        if (scale >= 0 && scale <= 19) {
            std::uint64_t power = 1;
            for (std::int64_t i = 0; i < scale; ++i)
                power *= 10;
            return RoundToExtended(Wide(small) * power, false, 0);
        }
        if (scale < 0 && scale >= -27) {
            // small / 10^d = (small * 2^s / 5^d) * 2^(-s-d), the quotient of 65 or 66 bits
            std::uint64_t five = 1;
            for (std::int64_t i = 0; i < -scale; ++i)
                five *= 5;
            const int s = 65 - BitLength(small) + BitLength(five);
            const Wide numerator = Wide(small) << s;
            return RoundToExtended(numerator / five, numerator % five != 0, scale - s);
        }
    }

    // value = a / b * 2^scale
    Natural a;
    for (std::size_t i = 0; i < count; ++i)
        a.MultiplyAdd(10, static_cast<std::uint64_t>(digits[first + i]));
    if (sticky)  // one more digit, a 1: strictly between the kept digits and their next unit
        a.MultiplyAdd(10, 1);
    const std::int64_t exponent = scale - (sticky ? 1 : 0);
    Natural b(1);
    if (exponent >= 0)
        a.MultiplyByPowerOfFive(exponent);
    else
        b.MultiplyByPowerOfFive(-exponent);

    // Scale to a quotient in (2^65, 2^67), then divide bit by bit.
    const std::int64_t s = 66 - a.BitLength() + b.BitLength();
    if (s >= 0)
        a.ShiftLeft(s);
    else
        b.ShiftLeft(-s);
    b.ShiftLeft(66);
    Wide quotient = 0;
    for (int bit = 66; bit >= 0; --bit) {
        if (a >= b) {
            a.Subtract(b);
            quotient |= Wide(1) << bit;
        }
        if (bit > 0)
            b.ShiftRightOne();
    }
    return RoundToExtended(quotient, !a.IsZero(), exponent - s);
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

// Whether the exact decimal expansion of |x| (finite, non-zero) has at most
// 25 significant digits, so that 25 correctly rounded digits are exact. With
// |x| = m * 2^k, m odd: an integer below 10^25 when k >= 0; otherwise the
// expansion's digits are those of m * 5^-k, which has no trailing zero.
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

// The first 16 significant digits of the exact value of |x|. 25 correctly
// rounded digits give them unless digits 17-25 came out all zero, which is
// where a carry may have reached digit 16; the exact expansion settles it
// (a double has at most 767 significant digits).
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

    // The mantissa: digits with at most one point among them.
    const std::size_t mantissaBegin = i;
    std::size_t point = std::string_view::npos;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c == '.' && point == std::string_view::npos)
            point = i - mantissaBegin;
        else if (!IsDigit(c))
            break;
    }
    const MantissaDigits digits(text.substr(mantissaBegin, i - mantissaBegin), point);
    if (digits.size() == 0 && point == std::string_view::npos)
        FailFloat(text);
    const auto fractionDigits =
        static_cast<std::int64_t>(point == std::string_view::npos ? 0 : i - mantissaBegin - point - 1);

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

    // The significant digits run from `first` to `last`; digit k's place value
    // is 10^(count - 1 - k - fractionDigits + exponent).
    const std::size_t count = digits.size();
    std::size_t first = 0;
    while (first < count && digits[first] == 0)
        ++first;
    if (first == count)
        return negative ? -0.0 : 0.0;
    std::size_t last = count - 1;
    while (digits[last] == 0)
        --last;
    const auto place = [&](std::size_t k) {
        return static_cast<std::int64_t>(count - 1 - k) - fractionDigits + exponent;
    };
    // The value lies in [10^(order-1), 10^order).
    const std::int64_t order = place(first) + 1;
    if (order > 310)
        FailFloat(text);
    // Below 10^-324, under half the smallest subnormal (2^-1075): even after
    // the 64-bit step it rounds to zero.
    if (order <= -324)
        return negative ? -0.0 : 0.0;

    const std::size_t significant = last - first + 1;
    const bool more = significant > kKeptDigits;  // then the digits left out hold a non-zero one
    const std::size_t kept = more ? kKeptDigits : significant;
    const Extended value = DecimalToExtended(digits, first, kept, more, place(first + kept - 1));
    const double result = ExtendedToDouble(negative, value);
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

    if (!std::isfinite(x))
        FailInvalidOperation();
    // A zero quotient: the integer zero has no sign, and neither has 0 * f.
    if (x == 0)
        return 0.0;
    const bool negative = std::signbit(x);

    // The quotient |x| / f at 64 bits: mantissas in [2^52, 2^53) give an
    // integer quotient of (mx * 2^66) / mf in (2^65, 2^67).
    const Binary bx = Decompose(x);
    const Binary bf = Decompose(f);
    const Wide numerator = Wide(bx.mantissa) << 66;
    const Extended q = RoundToExtended(numerator / bf.mantissa, numerator % bf.mantissa != 0,
                                       std::int64_t(bx.exponent) - 66 - bf.exponent);

    // ...to the nearest integer, ties to even, which must fit 64 signed bits.
    std::uint64_t n = 0;
    if (q.exponent >= 0) {
        // |q| >= 2^63: only -2^63 fits
        if (!(negative && q.exponent == 0 && q.mantissa == std::uint64_t(1) << 63))
            FailInvalidOperation();
        n = q.mantissa;
    } else if (q.exponent >= -64) {
        const int shift = static_cast<int>(-q.exponent);
        const Wide m = q.mantissa;
        n = static_cast<std::uint64_t>(m >> shift);
        const Wide rest = m & ((Wide(1) << shift) - 1);
        const Wide half = Wide(1) << (shift - 1);
        if (rest > half || (rest == half && (n & 1) != 0))
            ++n;
        if (n > (std::uint64_t(1) << 63) || (n == std::uint64_t(1) << 63 && !negative))
            FailInvalidOperation();
    }  // else |q| < 1/2
    if (n == 0)
        return 0.0;

    // The product n * f at 64 bits, then to double.
    const Extended product = RoundToExtended(Wide(n) * bf.mantissa, false, bf.exponent);
    return ExtendedToDouble(negative, product);
}

}  // namespace tb
