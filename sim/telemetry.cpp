// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cp1251.h"

namespace tb::sim {

namespace {

// Turns one vehicle state and the trouble code list into the readings of that moment. Readings
// walks ReportedIds and picks a field, a text form and, for some ids, a descriptor. The numbers
// are rounded to the unit, tenth or thousandth shown and then written from integers, so the
// decimal sign is '.' in any locale. Nothing is kept between calls but the constant id list and
// the descriptors.
std::string Whole(double x) {
    return std::to_string(std::llround(x));
}

// The literals are converted in the member initializers, so building one object does all the
// conversions.
struct Descriptors {
    std::string distance = Utf8ToCp1251("Пробег,км");
    std::string fuelUsed = Utf8ToCp1251("Расход топлива,л");
    std::string fuelStanding = Utf8ToCp1251("Расход на стоянке,л");
    std::string shortTerm = Utf8ToCp1251("Мгнов. расход,л/100км");
    std::string average = Utf8ToCp1251("Средний расход,л/100км");
    std::string codeCount = Utf8ToCp1251("Ошибок,шт");
    std::string code = Utf8ToCp1251("Ошибка,код");
};

const Descriptors& Names() {
    // Built on the first call and kept, so the conversions are not repeated for every moment.
    static const Descriptors names;
    return names;
}

// The drive's average consumption, l/100 km, from the fuel-used and distance
// counters as they are reported; nothing over the first 100 m.
std::string AverageText(const VehicleState& s) {
    // This also keeps the division below away from a zero distance.
    if (s.reportedDistanceM < 100)
        return "0.0";
    // Rounded to the thousandths that id 84 sends, so a receiver can work out the same average
    // from ids 84 and 134. For 1.2344 l over 10500 m, litres is 1.234 and km 10.5, which gives
    // 11.752 and the text "11.8".
    const double litres = static_cast<double>(std::llround(s.fuelUsedL * 1000)) / 1000;
    const double km = static_cast<double>(s.reportedDistanceM) / 1000;
    // Fuel burnt over a very short distance gives huge averages: 0.5 l over 200 m is 250 l/100 km,
    // reported as "99.9".
    return TenthsText(std::min(99.9, litres * 100 / km));
}

}  // namespace

const std::vector<std::uint32_t>& ReportedIds() {
    // An id added here without a case in Readings goes out with an empty value, and a case there
    // without an entry here is never reached.
    static const std::vector<std::uint32_t> ids = {80,  82,  81, 2,  83,  88,  56,  11, 1,  86,
                                                   137, 134, 84, 85, 129, 131, 132, 87, 89, 90};
    return ids;
}

std::string TenthsText(double x) {
    // The sign is taken after rounding, so -0.04 gives n = 0 and reads "0.0" without a minus. For
    // -0.5, n is -5 and a is 5; dividing a instead of n keeps a minus out of the digit after the
    // point.
    const long long n = std::llround(x * 10);
    const long long a = n < 0 ? -n : n;
    return (n < 0 ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10);
}

std::string ThousandthsText(std::int64_t thousandths) {
    const bool negative = thousandths < 0;
    // The negation is done unsigned because the lowest int64 value has no positive counterpart in
    // the signed type.
    const std::uint64_t a = negative ? 0 - static_cast<std::uint64_t>(thousandths)
                                     : static_cast<std::uint64_t>(thousandths);
    std::string text = (negative ? "-" : "") + std::to_string(a / 1000);
    if (std::uint64_t frac = a % 1000; frac != 0) {
        char digits[4];
        // Padding to three digits keeps the leading zeros: 12045 splits into 12 and 45 and must
        // read "12.045". For 12300 the digits "300" are cut to "3". As frac is not zero, the loop
        // meets another digit before f runs empty.
        std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(frac));
        std::string f = digits;
        while (f.back() == '0')
            f.pop_back();
        text += "." + f;
    }
    return text;
}

std::string TroubleCodeText(const TroubleCode& code) {
    // Four digits, a blank, two digits and the terminating null fill the buffer exactly.
    char text[8];
    std::snprintf(text, sizeof text, "%04X %02X", static_cast<unsigned>(code.code),
                  static_cast<unsigned>(code.status));
    return text;
}

std::vector<Reading> Readings(const VehicleState& s, const std::vector<TroubleCode>& codes,
                              std::int32_t selected) {
    const Descriptors& names = Names();
    const auto litres = [](double l) { return ThousandthsText(std::llround(l * 1000)); };
    TroubleCode current;
    // With no codes, id 90 reports a default TroubleCode, and std::clamp is not called with an
    // upper bound of -1. Otherwise a selection outside the list moves to the nearer end: with
    // three codes, 7 picks index 2 and -1 picks index 0.
    if (!codes.empty()) {
        const auto last = static_cast<std::int32_t>(codes.size()) - 1;
        current = codes[static_cast<std::size_t>(std::clamp(selected, 0, last))];
    }

    std::vector<Reading> out;
    out.reserve(ReportedIds().size());
    for (const std::uint32_t id : ReportedIds()) {
        Reading r{id, {}, {}};
        switch (id) {
            case 80:
                r.value = s.lockup ? "1" : "0";
                break;
            case 82:
                r.value = Whole(s.loadPct);
                break;
            case 81:
                r.value = Whole(s.transmissionC);
                break;
            case 2:
                r.value = Whole(s.coolantC);
                break;
            case 83:
                r.value = std::to_string(s.gear);
                break;
            case 88:
                r.value = std::to_string(s.selectorCode);
                break;
            case 56:
                r.value = TenthsText(s.batteryV);
                break;
            case 11:
                r.value = Whole(s.rpm);
                break;
            case 1:
                r.value = Whole(s.speedKmh);
                break;
            case 86:
                r.value = TenthsText(s.fuelRateLph);
                break;
            case 137:
                r.value = Whole(s.ambientC);
                break;
            case 134:
                // The field counts metres, so its thousandths are kilometres: 12345 reads
                // "12.345".
                r.value = ThousandthsText(s.reportedDistanceM);
                r.descriptor = names.distance;
                break;
            case 84:
                r.value = litres(s.fuelUsedL);
                r.descriptor = names.fuelUsed;
                break;
            case 85:
                r.value = litres(s.fuelStandingL);
                r.descriptor = names.fuelStanding;
                break;
            case 129:
                r.value = TenthsText(s.intakeC);
                break;
            case 131:
                r.value = TenthsText(s.shortTermL100km);
                r.descriptor = names.shortTerm;
                break;
            case 132:
                r.value = AverageText(s);
                r.descriptor = names.average;
                break;
            case 87:
                r.value = std::to_string(s.engineSeconds);
                break;
            case 89:
                r.value = std::to_string(codes.size());
                r.descriptor = names.codeCount;
                break;
            case 90:
                r.value = TroubleCodeText(current);
                r.descriptor = names.code;
                break;
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace tb::sim
