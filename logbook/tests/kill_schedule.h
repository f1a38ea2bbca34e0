// SPDX-License-Identifier: GPL-3.0-or-later
// The drive of the logbook's kill run, as a function of the cycle's number
// (the count of committed cycles before it, plus one, read back from the
// store's total distance at each start, one km per cycle): the day and month
// it falls on, the refuels and the trip resets. The driver and the test that
// checks its logbook share it.
#pragma once

#include <cstdint>
#include <string>

#include "clock.h"
#include "fake_clock.h"
#include "logbook_row.h"

namespace tb::killrun {

inline constexpr long kCyclesPerDay = 7;
inline constexpr long kDaysPerStep = 3;  // so a month ends every ten day changes
inline constexpr long kRefuelEvery = 11;
inline constexpr long kTripResetEvery = 13;

inline CivilDate DayOf(long cycle) {
    const std::int64_t day =
        test::DaysSinceEpoch({2027, 1, 1}) + (cycle - 1) / kCyclesPerDay * kDaysPerStep;
    const std::string iso = logbook::IsoDateTime(day * test::kMsPerDay);
    return {std::stoi(iso.substr(0, 4)), std::stoi(iso.substr(5, 2)), std::stoi(iso.substr(8, 2))};
}

inline bool RefuelBefore(long cycle) {
    return cycle % kRefuelEvery == 0;
}
// A full tank every other refuel, else 10 litres.
inline bool FullTank(long cycle) {
    return cycle / kRefuelEvery % 2 == 0;
}
// Trip A's button is pressed before the cycle (when trip A holds something).
inline bool TripResetBefore(long cycle) {
    return cycle % kTripResetEvery == 0;
}

}  // namespace tb::killrun
