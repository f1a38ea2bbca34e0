// SPDX-License-Identifier: GPL-3.0-or-later
// What the simulated server reports: the parameter records of one moment of
// the vehicle, as value texts and "name,unit" descriptors in Windows-1251.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scenario.h"
#include "vehicle_model.h"

namespace tb::sim {

struct Reading {
    std::uint32_t id = 0;
    std::string value;       // Windows-1251
    std::string descriptor;  // Windows-1251, empty for ids without one
    friend bool operator==(const Reading&, const Reading&) = default;
};

// Every id the server knows, in the order they are sent within a moment:
// engine speed and distance go before the engine-time counter, because a
// dashboard runs its trip cycle on the engine-time change and reads the
// other two as they stand then.
const std::vector<std::uint32_t>& ReportedIds();

// selected: the trouble code id 90 reports (clamped to the list).
std::vector<Reading> Readings(const VehicleState& state, const std::vector<TroubleCode>& codes,
                              std::int32_t selected);

// "XXXX SS": four hex digits of the code word, a blank, two of the status.
std::string TroubleCodeText(const TroubleCode& code);

// Decimal texts with '.', exact from integers: tenths ("14.2", "-0.5",
// "0.0") and thousandths with trailing zeros dropped ("12.345", "12.3", "12").
std::string TenthsText(double x);
std::string ThousandthsText(std::int64_t thousandths);

}  // namespace tb::sim
