// SPDX-License-Identifier: GPL-3.0-or-later
// One row of the logbook: a reset and the figures its section held just
// before it. Numbers are kept as the texts written, exactly as the store
// writes them ('.' decimals), so a row can be held against the store; a
// figure that would not read back as a number (an infinity, no number) is
// left empty.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reset_observer.h"

namespace tb::logbook {

// The header line's column names, in order.
inline constexpr std::array<std::string_view, 13> kColumns = {"event",       "at",
                                                              "period",      "section",
                                                              "distance_km", "fuel_l",
                                                              "engine_time", "consumption_l_100km",
                                                              "odometer_km", "level_before_l",
                                                              "entered_l",   "level_after_l",
                                                              "program"};

// "day", "month", "refuel", "trip".
std::string_view EventName(ResetEvent::Kind kind);

struct LogRow {
    std::string event;        // EventName
    std::string at;           // the moment of the reset, local time with its UTC offset,
                              // "2024-05-17T00:00:05+03:00" (older rows: without the offset)
    std::string period;       // the closed day "2024-05-16" or month "2024-05"; else empty
    std::string section;      // "TripDay", "TripMonth", "TripTank", "TripA" ... "TripD"
    std::string distance;     // km
    std::string fuel;         // l
    std::string engineTime;   // the server's engine-time unit
    std::string consumption;  // l/100 km, two decimals; empty without distance or beyond a number
    std::string odometer;     // "TripTotal" distance, km
    std::string levelBefore;  // refuel only, l
    std::string entered;      // refuel only: litres entered, or "full" for "Полный бак"
    std::string levelAfter;   // refuel only, l
    std::string program;      // "tripboard" or "tripboard-ab"

    std::vector<std::string> Fields() const;
    friend bool operator==(const LogRow&, const LogRow&) = default;
};

// The row a reset makes; RowFromFields takes every row it makes.
LogRow RowFromEvent(const ResetEvent& event, std::string_view program);

// A row from its fields; false with a reason when they are not a row: not
// 13 of them, an unknown event, or a figure that is neither a number nor
// empty.
bool RowFromFields(const std::vector<std::string>& fields, LogRow& row, std::string& why);

// ms since 30.12.1899 00:00 as "yyyy-mm-ddThh:mm:ss".
std::string IsoDateTime(std::int64_t ms);
// The same followed by the UTC offset, "+hh:mm" or "-hh:mm" (whole minutes).
std::string IsoDateTimeWithOffset(std::int64_t ms, int offsetSeconds);

// The UTC offset, in seconds, of the local time ms (since 30.12.1899 00:00)
// in the time zone the process runs in (TZ). Of the two instants a local time
// names in the hour repeated when the clocks go back, the one nearer
// nearUnixMs (ms since 1970 UTC); of none (the hour skipped when they go
// forward), the offset in force before the change.
int UtcOffsetAt(std::int64_t ms, std::int64_t nearUnixMs);

// The `at` of a reset made at the local time ms, now: its UTC offset is the
// one in force at that moment.
std::string AtText(std::int64_t ms);

// An `at` read back: "yyyy-mm-ddThh:mm:ss" with "+hh:mm", "-hh:mm" or "Z", or
// without an offset as rows written before the offset was kept have it.
struct AtTime {
    std::int64_t localMs = 0;          // since 30.12.1899 00:00, the local time as written
    std::optional<int> offsetSeconds;  // nothing in an older row
    // Seconds since 1970 UTC, when the offset is known.
    std::optional<std::int64_t> UnixSeconds() const;
};
// Nothing for any other text, or for a date or time that does not exist
// (2023-02-30, 24:00:00).
std::optional<AtTime> ParseAt(std::string_view text);

// A proleptic Gregorian date.
struct CivilDay {
    std::int64_t year = 1970;
    unsigned month = 1, day = 1;
};
// The date of a day counted from 01.01.1970.
CivilDay CivilFromDays(std::int64_t days);
// The day counted from 01.01.1970 as "yyyy-mm-dd".
std::string IsoDay(std::int64_t days);

// Days since 01.01.1970 of a proleptic Gregorian date; nothing when there
// is no such date (month 1-12, day within the month, year 1-9999).
std::optional<std::int64_t> DaysFromCivil(int year, int month, int day);
// "yyyy-mm-dd" as DaysFromCivil; nothing for any other text or no such date.
std::optional<std::int64_t> ParseIsoDay(std::string_view text);

// Seconds since 1970 UTC of a local time ms (since 30.12.1899 00:00) read in
// the time zone the process runs in; of two in the repeated hour, the first
// that is not before notBefore.
std::int64_t UnixSecondsOfLocal(std::int64_t ms, std::int64_t notBefore);
// "dd.mm.yyyy" as "yyyy-mm-dd", "mm.yyyy" as "yyyy-mm"; other texts as they are.
std::string IsoDayFromStamp(std::string_view stamp);
std::string IsoMonthFromStamp(std::string_view stamp);

}  // namespace tb::logbook
