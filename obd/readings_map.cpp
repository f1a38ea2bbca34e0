// SPDX-License-Identifier: GPL-3.0-or-later
#include "readings_map.h"

#include <charconv>
#include <cmath>

#include "cp1251.h"

namespace tb::obd {

namespace {

// Turns one snapshot of readings into the records for the dashboard: each value is formatted as
// text, paired with its descriptor and appended in sending order. Unknown speed, coolant, rpm,
// load and voltage are left out, while the fuel rate, the consumption and the counters always go.
// The descriptors are converted once, on the first call, and handed out by reference after that.
const std::string& Descriptor(int id) {
    static const std::string fuel = Utf8ToCp1251("Расход топлива,л");
    static const std::string standing = Utf8ToCp1251("Расход на стоянке,л");
    static const std::string count = Utf8ToCp1251("Ошибки,шт");
    static const std::string code = Utf8ToCp1251("Код ошибки,OBD");
    static const std::string shortTerm = Utf8ToCp1251("Мгновенный расход,л/100км");
    static const std::string distance = Utf8ToCp1251("Пробег,км");
    static const std::string none;
    switch (id) {
        case 84:
            return fuel;
        case 85:
            return standing;
        case 89:
            return count;
        case 90:
            return code;
        case 131:
            return shortTerm;
        case 134:
            return distance;
        default:
            return none;
    }
}

std::string IntegerText(double x) {
    // std::round takes halves away from zero, so 2.5 gives "3"; -0.4 gives a negative zero, whose
    // sign DecimalText drops.
    return DecimalText(std::round(x), 0);
}

}  // namespace

std::string DecimalText(double x, int places) {
    // NaN and infinity would otherwise be printed as words, not digits.
    if (!std::isfinite(x))
        x = 0;
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, places);
    // A number too long for the buffer also goes out as zero.
    if (ec != std::errc())
        return "0";
    std::string text(buffer, end);
    // A small negative value rounds to zero but keeps its sign: -0.04 with one place prints "-0.0"
    // and leaves as "0.0".
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

std::string TroubleCodeRecordText(std::uint16_t word, std::uint8_t status) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    // Highest nibble first, leading zeros kept: 0x0301 with status 0x02 gives "0301 02".
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kHex[(word >> shift) & 0xF];
    text += ' ';
    text += kHex[status >> 4];
    text += kHex[status & 0xF];
    return text;
}

std::vector<OutRecord> MapReadings(const VehicleReadings& r, std::int32_t selectedCode) {
    std::vector<OutRecord> out;
    auto add = [&](std::int32_t id, std::string value) {
        out.push_back({id, std::move(value), Descriptor(id)});
    };
    if (r.speedKmh)
        add(1, IntegerText(*r.speedKmh));
    if (r.coolantC)
        add(2, IntegerText(*r.coolantC));
    if (r.rpm)
        add(11, IntegerText(*r.rpm));
    if (r.loadPercent)
        add(82, IntegerText(*r.loadPercent));
    if (r.voltage)
        add(80, DecimalText(*r.voltage, 1));
    // The dashboard reads the fuel rate and the short-term consumption as
    // numbers in every trip cycle, so both always go, 0 when not known.
    const double rate = r.fuelRateLph.value_or(0);
    add(86, DecimalText(rate, 2));
    const double speed = r.speedKmh.value_or(0);
    // Litres per hour over km/h, times 100: 6 l/h at 80 km/h gives 7.5. A standing vehicle gives 0
    // instead of a division by zero.
    add(131, DecimalText(speed > 0 ? rate / speed * 100 : 0, 1));
    add(134, DecimalText(r.totals.distanceKm, 3));
    add(84, DecimalText(r.totals.fuelLitres, 3));
    add(85, DecimalText(r.totals.standingFuelLitres, 3));
    if (r.troubleCodes) {
        const auto& codes = *r.troubleCodes;
        const auto count = static_cast<std::int32_t>(codes.size());
        add(89, IntegerText(count));
        // With three codes, -1 selects index 0 and 7 selects index 2. An empty list leaves -1, so
        // the count is checked below before the index is used.
        std::int32_t index = selectedCode < 0 ? 0 : selectedCode;
        if (index >= count)
            index = count - 1;
        add(90, count > 0 ? TroubleCodeRecordText(codes[std::size_t(index)], kStoredCodeStatus)
                          : TroubleCodeRecordText(0, 0));
    }
    // Only completed seconds count: 59.9 is sent as 59.
    add(87, DecimalText(std::floor(r.totals.engineSeconds), 0));
    return out;
}

}  // namespace tb::obd
