// SPDX-License-Identifier: GPL-3.0-or-later
// What the bridge knows of the vehicle, and the parameter records it makes
// of that for the dashboard (id, value text, "name,unit" descriptor), in the
// order they are sent: the engine-time counter last, so that the dashboard's
// trip cycle, which it starts, sees this pass's speed, rpm, fuel rate,
// short-term consumption and distance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trip_integrator.h"

namespace tb::obd {

struct VehicleReadings {
    std::optional<double> speedKmh, rpm, loadPercent, fuelRateLph, coolantC, voltage;
    std::optional<double> runTimeSeconds;  // since engine start; shown nowhere yet
    TripTotals totals;
    // Nothing until mode 03 has been read on this connection.
    std::optional<std::vector<std::uint16_t>> troubleCodes;
};

struct OutRecord {
    std::int32_t id;
    std::string value;       // Windows-1251
    std::string descriptor;  // Windows-1251, empty for ids whose descriptor is not read
};

// Fixed decimals with '.', never "-0".
std::string DecimalText(double x, int places);

// The "XXXX SS" text: the code word and its status byte in hexadecimal.
std::string TroubleCodeRecordText(std::uint16_t word, std::uint8_t status);

// Status byte sent with a code read from mode 03 (a stored code).
inline constexpr std::uint8_t kStoredCodeStatus = 0x02;

// selectedCode: the index of CmdSelectTroubleCode, clamped to the list. The
// count and the code go only once the codes have been read, so a count never
// rises from a 0 nobody read (the dashboard would take that for a new code).
std::vector<OutRecord> MapReadings(const VehicleReadings& readings, std::int32_t selectedCode);

}  // namespace tb::obd
