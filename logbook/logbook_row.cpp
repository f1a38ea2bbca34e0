#include "logbook_row.h"

#include <cstdio>

#include "cp1251.h"
#include "number_text.h"

namespace tb::logbook {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kEpochToUnixDays = 25569;  // 30.12.1899 to 01.01.1970

struct Civil {
    std::int64_t year;
    unsigned month, day;
};

// Days since 01.01.1970 to a proleptic Gregorian date.
Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool AllDigits(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string Padded(std::string_view digits, std::size_t width) {
    return std::string(digits.size() < width ? width - digits.size() : 0, '0') +
           std::string(digits);
}

bool IsNumber(const std::string& text) {
    try {
        ToFloat(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The text as written when it reads back as a number; empty for one that
// does not: "INF", "-INF" or "NAN", or a value so near the largest that its
// 15 digits round past it.
std::string Figure(std::string text) {
    return IsNumber(text) ? text : std::string();
}

}  // namespace

std::string_view EventName(ResetEvent::Kind kind) {
    switch (kind) {
        case ResetEvent::Kind::DayClosed:
            return "day";
        case ResetEvent::Kind::MonthClosed:
            return "month";
        case ResetEvent::Kind::Refuel:
            return "refuel";
        case ResetEvent::Kind::TripReset:
            return "trip";
    }
    return "";
}

std::string IsoDateTime(std::int64_t ms) {
    std::int64_t days = ms / kMsPerDay;
    std::int64_t inDay = ms % kMsPerDay;
    if (inDay < 0) {
        inDay += kMsPerDay;
        --days;
    }
    const Civil c = CivilFromDays(days - kEpochToUnixDays);
    const std::int64_t s = inDay / 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld",
                  static_cast<long long>(c.year), c.month, c.day, static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
}

std::string IsoDayFromStamp(std::string_view stamp) {
    const auto a = stamp.find('.');
    const auto b = a == std::string_view::npos ? a : stamp.find('.', a + 1);
    if (b != std::string_view::npos) {
        const auto d = stamp.substr(0, a), m = stamp.substr(a + 1, b - a - 1),
                   y = stamp.substr(b + 1);
        if (AllDigits(d) && d.size() <= 2 && AllDigits(m) && m.size() <= 2 && AllDigits(y) &&
            y.size() == 4) {
            return std::string(y) + "-" + Padded(m, 2) + "-" + Padded(d, 2);
        }
    }
    return Cp1251ToUtf8(stamp);
}

std::string IsoMonthFromStamp(std::string_view stamp) {
    const auto a = stamp.find('.');
    if (a != std::string_view::npos) {
        const auto m = stamp.substr(0, a), y = stamp.substr(a + 1);
        if (AllDigits(m) && m.size() <= 2 && AllDigits(y) && y.size() == 4) {
            return std::string(y) + "-" + Padded(m, 2);
        }
    }
    return Cp1251ToUtf8(stamp);
}

std::vector<std::string> LogRow::Fields() const {
    return {event,       at,       period,      section, distance,   fuel,   engineTime,
            consumption, odometer, levelBefore, entered, levelAfter, program};
}

LogRow RowFromEvent(const ResetEvent& e, std::string_view program) {
    LogRow row;
    row.event = std::string(EventName(e.kind));
    row.at = IsoDateTime(e.atMs);
    if (e.kind == ResetEvent::Kind::DayClosed) {
        row.period = IsoDayFromStamp(e.stamp);
    } else if (e.kind == ResetEvent::Kind::MonthClosed) {
        row.period = IsoMonthFromStamp(e.stamp);
    }
    row.section = e.section;
    row.distance = Figure(FloatText(e.trip));
    row.fuel = Figure(FloatText(e.fuel));
    row.engineTime = Figure(FloatText(e.engineTime));
    if (e.trip != 0) {
        row.consumption = Figure(Fixed2(e.fuel * 100 / e.trip));
    }
    row.odometer = Figure(FloatText(e.totalDistance));
    if (e.kind == ResetEvent::Kind::Refuel) {
        row.levelBefore = Figure(FloatText(e.levelBefore));
        row.entered = e.fullTank ? "full" : Figure(FloatText(e.entered));
        row.levelAfter = Figure(FloatText(e.levelAfter));
    }
    row.program = std::string(program);
    return row;
}

bool RowFromFields(const std::vector<std::string>& f, LogRow& row, std::string& why) {
    if (f.size() != kColumns.size()) {
        why = std::to_string(f.size()) + " fields, not " + std::to_string(kColumns.size());
        return false;
    }
    row = LogRow{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12]};
    if (row.event != "day" && row.event != "month" && row.event != "refuel" &&
        row.event != "trip") {
        why = "unknown event '" + row.event + "'";
        return false;
    }
    // An empty figure is one the writer could not give as a number.
    const auto number = [&](const std::string& text, std::string_view column) {
        if (text.empty() || IsNumber(text)) {
            return true;
        }
        why = std::string(column) + " is not a number: '" + text + "'";
        return false;
    };
    return number(row.distance, "distance_km") && number(row.fuel, "fuel_l") &&
           number(row.engineTime, "engine_time") &&
           number(row.consumption, "consumption_l_100km") && number(row.odometer, "odometer_km") &&
           number(row.levelBefore, "level_before_l") &&
           (row.entered == "full" || number(row.entered, "entered_l")) &&
           number(row.levelAfter, "level_after_l");
}

}  // namespace tb::logbook
