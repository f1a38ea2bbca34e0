// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook_row.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "cp1251.h"
#include "number_text.h"

namespace tb::logbook {

namespace {

// Builds logbook rows from reset events, checks rows read back, and converts between the times,
// dates and texts they hold. Local times count milliseconds from 30.12.1899; the calendar
// arithmetic is done here on whole days from 01.01.1970, while UTC offsets come from the C library
// and the process's time zone. RowFromEvent draws on the time, stamp and figure helpers, and
// RowFromFields applies the same number test to the figures it reads. ParseAt and UnixSeconds lead
// from a row's time text back to an instant.
constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kEpochToUnixDays = 25569;  // 30.12.1899 to 01.01.1970

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // C++ division truncates toward zero, so one is taken off when there is a remainder and the
    // signs differ: -1 by 1000 gives -1, not 0. Times before the epoch need this.
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The local time ms as seconds since 1970, read as if it were UTC.
std::int64_t LocalSeconds(std::int64_t ms) {
    return FloorDiv(ms, 1000) - kEpochToUnixDays * kSecondsPerDay;
}

// The UTC offset in force at the instant t (seconds since 1970); 0 when the
// C library cannot say (a year beyond its range).
int OffsetAt(std::int64_t t) {
    const auto tt = static_cast<std::time_t>(t);
    std::tm local{};
    // The cast back catches a time_t too narrow for t.
    if (static_cast<std::int64_t>(tt) != t || localtime_r(&tt, &local) == nullptr) {
        return 0;
    }
    return static_cast<int>(local.tm_gmtoff);
}

// The offsets under which local seconds ls name an instant: one, two in the
// hour repeated when the clocks go back (the earlier instant first), none
// in the hour they skip. `before` is the offset in force a day earlier.
struct Readings {
    int offsets[2] = {0, 0};
    int count = 0;
    int before = 0;
};

// The offsets a day before and a day after are the candidates, and each counts if the instant it
// yields really has that offset. Take a change at 01:00 UTC between +3 and +2 hours. Going back,
// 03:30 is 00:30 UTC under +3 and 01:30 UTC under +2, and both hold. Going forward, those same
// instants have +2 and +3 in force, so neither holds.
Readings ReadingsOf(std::int64_t ls) {
    Readings r;
    r.before = OffsetAt(ls - kSecondsPerDay);
    const int after = OffsetAt(ls + kSecondsPerDay);
    // A larger offset names the earlier instant.
    for (int o : {std::max(r.before, after), std::min(r.before, after)}) {
        // Away from a change both candidates are equal, and the second test keeps that offset from
        // being counted twice.
        if (OffsetAt(ls - o) == o && (r.count == 0 || r.offsets[0] != o)) {
            r.offsets[r.count++] = o;
        }
    }
    return r;
}

// Reads exactly n digits from position at. The value may be overwritten even on failure, so use it
// after true alone. The callers ask for at most four digits, which an int holds.
bool Digits(std::string_view s, std::size_t at, std::size_t n, int& value) {
    if (at + n > s.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        value = value * 10 + (s[i] - '0');
    }
    return true;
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
    // The comparison keeps the unsigned subtraction from wrapping when the text is already wide
    // enough; such a text is not cut.
    return std::string(digits.size() < width ? width - digits.size() : 0, '0') +
           std::string(digits);
}

// Both Figure and RowFromFields decide by this test, so a figure kept on writing is also taken on
// reading.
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

// Days since 01.01.1970 to a proleptic Gregorian date.
CivilDay CivilFromDays(std::int64_t z) {
    // Moves the count to start at 1 March of year 0, so that a leap day is the last day of its
    // counted year. Day 0 becomes 719468.
    z += 719468;
    // Rounds down for negative days as well, which keeps doe within 0 to 146096, the days of a
    // 400-year cycle. Day 0 gives era 4 and doe 135080.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The divisions take out the leap days before dividing by 365. For doe 135080 this is (135080
    // - 92 + 3 - 0) / 365 = 369, and doy is then 306.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. For doy 306, mp is 10 and d is 1, which makes 1 January.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a counted year that began the March before, so they get one more:
    // 369 + 1600 + 1 = 1970.
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

std::string IsoDay(std::int64_t days) {
    const CivilDay c = CivilFromDays(days);
    char text[40];
    // Years outside 1 to 9999 print too, but as a text that ParseIsoDay does not take.
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(c.year), c.month,
                  c.day);
    return text;
}

// RowFromFields lists these same four texts, so a new kind must be added in both places or its
// rows are refused on reading.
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
    // The remainder of a negative time is negative, so a day is borrowed: ms -1 becomes day -1 at
    // 23:59:59, which is 29.12.1899.
    if (inDay < 0) {
        inDay += kMsPerDay;
        --days;
    }
    const CivilDay c = CivilFromDays(days - kEpochToUnixDays);
    const std::int64_t s = inDay / 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld",
                  static_cast<long long>(c.year), c.month, c.day, static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
}

std::string IsoDateTimeWithOffset(std::int64_t ms, int offsetSeconds) {
    // Rounds the size of the offset to the nearest minute and leaves the sign to the format, so /
    // and % work on a positive number. -12600 gives 210 minutes and "-03:30".
    const int minutes = (offsetSeconds < 0 ? -offsetSeconds + 30 : offsetSeconds + 30) / 60;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return IsoDateTime(ms) + text;
}

int UtcOffsetAt(std::int64_t ms, std::int64_t nearUnixMs) {
    const std::int64_t ls = LocalSeconds(ms);
    const Readings r = ReadingsOf(ls);
    if (r.count == 0) {
        return r.before;
    }
    const std::int64_t near = FloorDiv(nearUnixMs, 1000);
    const auto distance = [&](int o) {
        const std::int64_t d = ls - o - near;
        return d < 0 ? -d : d;
    };
    // A tie goes to the earlier instant. If 03:30 names 00:30 and 01:30 UTC and the near time is
    // 01:31 UTC, the distances are 61 minutes and 1, so the second offset is chosen.
    return r.count == 2 && distance(r.offsets[1]) < distance(r.offsets[0]) ? r.offsets[1]
                                                                           : r.offsets[0];
}

std::string AtText(std::int64_t ms) {
    // The clock serves just to choose between two readings of a repeated hour; the time printed is
    // ms. Call this at the time of the reset, or the wrong reading may be chosen.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    return IsoDateTimeWithOffset(ms, UtcOffsetAt(ms, now));
}

std::optional<std::int64_t> DaysFromCivil(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes kDays.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return std::nullopt;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] + (month == 2 && leap)) {
        return std::nullopt;
    }
    // The reverse of CivilFromDays, with years again starting in March. 1970-01-01 becomes y 1969,
    // era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    const std::int64_t y = year - (month <= 2);
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * ((month + 9) % 12) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::optional<std::int64_t> ParseIsoDay(std::string_view s) {
    int y = 0, m = 0, d = 0;
    // The length is tested first, so the separators can be indexed.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !Digits(s, 0, 4, y) ||
        !Digits(s, 5, 2, m) || !Digits(s, 8, 2, d)) {
        return std::nullopt;
    }
    return DaysFromCivil(y, m, d);
}

std::optional<std::int64_t> AtTime::UnixSeconds() const {
    if (!offsetSeconds) {
        return std::nullopt;
    }
    // Offsets are positive east of UTC and so are subtracted: 03:00 on 1970-01-01 at +03:00 is
    // 10800 - 10800 = 0.
    return LocalSeconds(localMs) - *offsetSeconds;
}

std::optional<AtTime> ParseAt(std::string_view s) {
    int hh = 0, mm = 0, ss = 0;
    const auto days = ParseIsoDay(s.substr(0, 10));
    // ParseIsoDay has refused a short date by now, and the length test must precede the indexing.
    // A leap second, written as 60, is refused.
    if (!days || s.size() < 19 || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        !Digits(s, 11, 2, hh) || !Digits(s, 14, 2, mm) || !Digits(s, 17, 2, ss) || hh > 23 ||
        mm > 59 || ss > 59) {
        return std::nullopt;
    }
    AtTime at;
    at.localMs = ((*days + kEpochToUnixDays) * kSecondsPerDay + (hh * 60 + mm) * 60 + ss) * 1000;
    // Whatever follows the seconds must be a zone or nothing, so a fraction of a second is
    // refused. An empty zone leaves the offset unset, as in older rows.
    const std::string_view zone = s.substr(19);
    int oh = 0, om = 0;
    if (zone == "Z") {
        at.offsetSeconds = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' &&
               Digits(zone, 1, 2, oh) && Digits(zone, 4, 2, om) && oh <= 18 && om <= 59) {
        // The sign covers hours and minutes together: "-03:30" is -12600.
        at.offsetSeconds = (zone[0] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    } else if (!zone.empty()) {
        return std::nullopt;
    }
    return at;
}

std::int64_t UnixSecondsOfLocal(std::int64_t ms, std::int64_t notBefore) {
    const std::int64_t ls = LocalSeconds(ms);
    const Readings r = ReadingsOf(ls);
    if (r.count == 0) {
        // In a skipped hour the offset from before the change gives an instant after it: 03:30
        // under +2 is 01:30 UTC, for a change at 01:00 UTC.
        return ls - r.before;
    }
    // The second reading is returned even if it too lies before notBefore.
    return r.count == 2 && ls - r.offsets[0] < notBefore ? ls - r.offsets[1] : ls - r.offsets[0];
}

std::string IsoDayFromStamp(std::string_view stamp) {
    const auto a = stamp.find('.');
    const auto b = a == std::string_view::npos ? a : stamp.find('.', a + 1);
    if (b != std::string_view::npos) {
        const auto d = stamp.substr(0, a), m = stamp.substr(a + 1, b - a - 1),
                   y = stamp.substr(b + 1);
        // Only the form is checked, not that the day exists: "16.5.2024" gives "2024-05-16", and
        // "31.02.2024" is rearranged as well. A further dot ends up in y and fails AllDigits.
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
        // A full date does not pass as a month, because its second dot lands in y.
        if (AllDigits(m) && m.size() <= 2 && AllDigits(y) && y.size() == 4) {
            return std::string(y) + "-" + Padded(m, 2);
        }
    }
    return Cp1251ToUtf8(stamp);
}

std::vector<std::string> LogRow::Fields() const {
    // The order must stay that of kColumns and of LogRow's members, since RowFromFields fills the
    // members by position.
    return {event,       at,       period,      section, distance,   fuel,   engineTime,
            consumption, odometer, levelBefore, entered, levelAfter, program};
}

LogRow RowFromEvent(const ResetEvent& e, std::string_view program) {
    LogRow row;
    row.event = std::string(EventName(e.kind));
    row.at = AtText(e.atMs);
    if (e.kind == ResetEvent::Kind::DayClosed) {
        row.period = IsoDayFromStamp(e.stamp);
    } else if (e.kind == ResetEvent::Kind::MonthClosed) {
        row.period = IsoMonthFromStamp(e.stamp);
    }
    row.section = e.section;
    row.distance = Figure(FloatText(e.trip));
    row.fuel = Figure(FloatText(e.fuel));
    row.engineTime = Figure(FloatText(e.engineTime));
    // Without distance the column stays empty, which also avoids a division by zero. 4 l over 50
    // km is 4 * 100 / 50 = 8 l/100 km.
    if (e.trip != 0) {
        row.consumption = Figure(Fixed2(e.fuel * 100 / e.trip));
    }
    row.odometer = Figure(FloatText(e.totalDistance));
    // For the other kinds these three columns stay empty, which RowFromFields accepts.
    if (e.kind == ResetEvent::Kind::Refuel) {
        row.levelBefore = Figure(FloatText(e.levelBefore));
        row.entered = e.fullTank ? "full" : Figure(FloatText(e.entered));
        row.levelAfter = Figure(FloatText(e.levelAfter));
    }
    row.program = std::string(program);
    return row;
}

bool RowFromFields(const std::vector<std::string>& f, LogRow& row, std::string& why) {
    // The count must be checked before the fields are indexed below.
    if (f.size() != kColumns.size()) {
        why = std::to_string(f.size()) + " fields, not " + std::to_string(kColumns.size());
        return false;
    }
    // The row is overwritten before the remaining checks, so its contents count only when the
    // result is true.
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
    // Stops at the first bad figure, so why names that column. The texts at, period, section and
    // program are taken unchecked.
    return number(row.distance, "distance_km") && number(row.fuel, "fuel_l") &&
           number(row.engineTime, "engine_time") &&
           number(row.consumption, "consumption_l_100km") && number(row.odometer, "odometer_km") &&
           number(row.levelBefore, "level_before_l") &&
           (row.entered == "full" || number(row.entered, "entered_l")) &&
           number(row.levelAfter, "level_after_l");
}

}  // namespace tb::logbook
