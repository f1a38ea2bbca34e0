// SPDX-License-Identifier: GPL-3.0-or-later
// The store's sections and keys.
#pragma once

#include <array>
#include <string_view>

namespace tb {

// The canonical order of the eight accumulators.
inline constexpr std::array<std::string_view, 8> kTripCounterSet = {
    "TripTotal", "TripA", "TripB", "TripC", "TripD", "TripDay", "TripMonth", "TripTank"};

inline constexpr std::string_view kKeyTrip = "Trip";
inline constexpr std::string_view kKeyFuel = "Fuel";
inline constexpr std::string_view kKeyEngineTime = "EngineTime";
inline constexpr std::string_view kKeyFuelLevel = "FuelLevel";
inline constexpr std::string_view kKeyDate = "Date";
// In "TripTank": a refuel entered and not yet applied, in litres, and 1 when
// it is "Полный бак". The refuel that applies it erases the section with them.
inline constexpr std::string_view kKeyPendingRefuel = "PendingRefuel";
inline constexpr std::string_view kKeyPendingFullTank = "PendingFullTank";

// Both stamps name the same month: dropping "01." from the front gives the month stamp.
inline constexpr std::string_view kDefaultDayStamp = "01.01.2013";
inline constexpr std::string_view kDefaultMonthStamp = "01.2013";

// Being double, it keeps fractions in division: 45 / 36 gives 1.25, not 1.
inline constexpr double kTankCapacity = 36;
inline constexpr double kFuelPrice = 30;
// In milliseconds, so 10000 is 10 seconds.
inline constexpr long long kFuelIntegrationLimitMs = 10000;

}  // namespace tb
