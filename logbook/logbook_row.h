// One row of the logbook: a reset and the figures its section held just
// before it. Numbers are kept as the texts written, exactly as the store
// writes them ('.' decimals), so a row can be held against the store; a
// figure that would not read back as a number (an infinity, no number) is
// left empty.
#pragma once

#include <array>
#include <cstdint>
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
    std::string at;           // the moment of the reset, "2024-05-17T00:00:05" local time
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
// "dd.mm.yyyy" as "yyyy-mm-dd", "mm.yyyy" as "yyyy-mm"; other texts as they are.
std::string IsoDayFromStamp(std::string_view stamp);
std::string IsoMonthFromStamp(std::string_view stamp);

}  // namespace tb::logbook
