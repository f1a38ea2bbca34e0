// SPDX-License-Identifier: GPL-3.0-or-later
// Process-wide state of the main window: created zeroed at start-up, lost at exit.
#pragma once

#include <array>

#include "live_readings.h"

namespace tb {

struct CycleState {
    double PrevDistance = 0;
    double PrevEngineTime = 0;
    double PrevFuelUsed = 0;  // two-trip build
    double DistanceIncrement = 0;
    double FuelIncrement = 0;  // kept from cycle to cycle unless recomputed
    // The integrated fuel (l) not yet added because each increment is
    // rounded to thousandths of a litre; at most half a thousandth either way.
    double FuelCarry = 0;
    double EngineTimeIncrement = 0;
};

struct Histories {
    ConsumptionSlots ConsumptionHistory{};
    std::array<double, 21> RateHistory{};  // slots 1-20, 20 the newest; slot 0 unused
};

struct BoardState {
    LiveReadings live;
    CycleState cycle;
    Histories histories;
    // The refuels entered and not yet applied by a cycle, joined into one.
    // The store keeps a copy in the tank's section until a cycle applies it
    // (the same commit erases it), so a restart neither loses nor repeats it.
    double PendingRefuel = 0;
    bool PendingRefuelFull = false;  // the pending refuel is "Полный бак"
};

}  // namespace tb
