// SPDX-License-Identifier: GPL-3.0-or-later
// The latest server readings and link counters, process-wide state of the
// main window, zeroed at start-up and never persisted.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tb {

struct LiveReadings {
    std::int32_t SilentTicks = 0;
    std::int32_t EngineRpm = 0;
    std::string FuelRateText;
    std::string ShortTermText;
    double DistanceReading = 0;
    double EngineTimeReading = 0;
    std::int64_t LastTickTime = 0;  // Clock::NowMs() of the last change; 0 is the epoch
    std::int64_t TickInterval = 0;  // ms
    std::int32_t TroubleCodeCount = 0;
    std::int32_t TroubleCodeIndex = 0;
    double FuelUsedReading = 0;  // two-trip build only
};

// Slots 1-20: the last twenty short-term consumption samples, 20 the newest;
// slot 0: the last vehicle speed.
using ConsumptionSlots = std::array<double, 21>;

}  // namespace tb
