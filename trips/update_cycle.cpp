// SPDX-License-Identifier: GPL-3.0-or-later
// The four-trip build's trip update cycle: one run per change of the
// engine-time reading, with the store opened and released once.
#include <array>
#include <string>
#include <string_view>

#include "board.h"
#include "cycle_frame.h"
#include "number_text.h"
#include "trip_counters.h"

namespace tb {

namespace {

// Adds what the readings gained since the last run to the stored trip counters and shows the new
// sums. UpdateTrips hands FourTripSteps to RunTripCycle, which supplies the store session and the
// level. The steps read all counters into one table, form the increments in the cycle state, show
// the sums, then write from that same table, so screen and store start from the same figures. The
// previous readings live in the cycle state too, so a run measures from the one before.
constexpr std::string_view kLevelField = "Label89";

// Stored counters of one cycle, indexed like kTripCounterSet.
using CounterTable = std::array<Counters, kTripCounterSet.size()>;

// An unknown section gives the table's size, one past its last row. Callers index with the result
// unchecked, so "TripTank" and the sections in kFourTripFields must be in kTripCounterSet.
std::size_t CanonicalIndex(std::string_view section) {
    for (std::size_t i = 0; i < kTripCounterSet.size(); ++i) {
        if (kTripCounterSet[i] == section) {
            return i;
        }
    }
    return kTripCounterSet.size();
}

CounterTable ReadCounters(TripStore::Session& store) {
    CounterTable table;
    for (std::size_t i = 0; i < kTripCounterSet.size(); ++i) {
        table[i] = ReadCounters(store, kTripCounterSet[i]);
    }
    return table;
}

// Each difference is taken before its previous reading moves up: 120.5 after 120.4 gives 0.1, and
// the same reading again gives 0.
void FormIncrements(CycleState& cycle, const LiveReadings& live) {
    cycle.DistanceIncrement = live.DistanceReading - cycle.PrevDistance;
    cycle.PrevDistance = live.DistanceReading;
    cycle.EngineTimeIncrement = live.EngineTimeReading - cycle.PrevEngineTime;
    cycle.PrevEngineTime = live.EngineTimeReading;
    // A longer interval (the first after start-up, or a gap in the data)
    // cannot be integrated; the previous increment stands.
    if (live.TickInterval < kFuelIntegrationLimitMs) {
        cycle.FuelIncrement = IntegratedFuel(live, cycle.FuelCarry);
    }
}

void ShowCounters(DisplayFields& display, const CounterTable& table, const CycleState& cycle,
                  double level) {
    for (const auto& f : kFourTripFields) {
        const auto& x = table[CanonicalIndex(f.section)];
        display.SetText(f.distance, FloatText(RoundTo(x.trip + cycle.DistanceIncrement, -1)));
    }
    for (const auto& f : kFourTripFields) {
        const auto& x = table[CanonicalIndex(f.section)];
        display.SetText(f.fuel, FloatText(RoundTo(x.fuel + cycle.FuelIncrement, -1)));
    }
    display.SetText(kLevelField, FloatText(RoundTo(level - cycle.FuelIncrement, -1)));
    for (const auto& f : kFourTripFields) {
        const auto& x = table[CanonicalIndex(f.section)];
        // Consumption uses the sums as read, without this run's increments: fuel 20 over trip 250
        // gives 20 * 100 / 250 = 8. At zero distance the division is skipped and the field keeps
        // its text.
        if (x.trip != 0) {
            display.SetText(f.consumption, Fixed2(x.fuel * 100 / x.trip));
        }
    }
    const auto& tank = table[CanonicalIndex("TripTank")];
    ShowRange(display, level, tank.trip, tank.fuel);
}

void WriteIncrements(TripStore::Session& store, const CounterTable& table, const CycleState& cycle,
                     double level) {
    // Each kind is written only when it grew; a zero or negative increment leaves its stored
    // values alone. The whole new sum is written, so the table must come from this same session.
    if (cycle.DistanceIncrement > 0) {
        for (std::size_t i = 0; i < kTripCounterSet.size(); ++i) {
            store.WriteFloat(kTripCounterSet[i], kKeyTrip, table[i].trip + cycle.DistanceIncrement);
        }
    }
    if (cycle.FuelIncrement > 0) {
        for (std::size_t i = 0; i < kTripCounterSet.size(); ++i) {
            store.WriteFloat(kTripCounterSet[i], kKeyFuel, table[i].fuel + cycle.FuelIncrement);
        }
        store.WriteFloat("TripTank", kKeyFuelLevel, level - cycle.FuelIncrement);
    }
    if (cycle.EngineTimeIncrement > 0) {
        for (std::size_t i = 0; i < kTripCounterSet.size(); ++i) {
            store.WriteFloat(kTripCounterSet[i], kKeyEngineTime,
                             table[i].engineTime + cycle.EngineTimeIncrement);
        }
    }
}

// This build's own steps, inside the shared frame.
void FourTripSteps(BoardState& state, BoardEnv& env, TripStore::Session& store, double level) {
    const CounterTable table = ReadCounters(store);
    FormIncrements(state.cycle, state.live);
    ShowCounters(env.display, table, state.cycle, level);
    WriteIncrements(store, table, state.cycle, level);
}

}  // namespace

// Leaves the previous readings and FuelCarry alone, so the next differences still start from the
// last reading.
void ResetIncrements(CycleState& cycle) {
    cycle.DistanceIncrement = 0;
    cycle.FuelIncrement = 0;
    cycle.EngineTimeIncrement = 0;
}

void UpdateTrips(BoardState& state, BoardEnv& env) {
    RunTripCycle(state, env, &FourTripSteps);
}

}  // namespace tb
