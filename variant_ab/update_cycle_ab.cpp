// SPDX-License-Identifier: GPL-3.0-or-later
// The two-trip build's trip update cycle, inside the shared frame: distance,
// fuel and engine time each since the previous cycle, the fuel integrated
// from the rate over a short interval and otherwise taken from the server's
// fuel counter.
#include <array>
#include <string_view>

#include "cycle_frame.h"
#include "number_text.h"
#include "trip_counters.h"
#include "two_trip.h"

namespace tb {

namespace {

// The canonical order without trips C and D, which this build never touches.
constexpr std::array<AccumulatorFields, 6> kAccumulators = {
    FieldsOf("TripTotal"), FieldsOf("TripA"),     FieldsOf("TripB"),
    FieldsOf("TripDay"),   FieldsOf("TripMonth"), FieldsOf("TripTank"),
};

// The fields are written A, B, day, month, total, tank.
constexpr std::array<std::size_t, 6> kShownOrder = {1, 2, 3, 4, 0, 5};
constexpr std::size_t kTank = 5;

constexpr std::string_view kLevelField = "Label89";

struct Increments {
    double distance = 0;
    double fuel = 0;
    double engineTime = 0;
};

using CounterTable = std::array<Counters, kAccumulators.size()>;

CounterTable ReadCounters(TripStore::Session& store) {
    CounterTable table;
    for (std::size_t i = 0; i < kAccumulators.size(); ++i) {
        table[i] = ReadCounters(store, kAccumulators[i].section);
    }
    return table;
}

// The readings are taken before the rate is converted, so a rate that is no
// number still moves all three on.
Increments FormIncrements(CycleState& cycle, const LiveReadings& live) {
    Increments inc;
    inc.distance = live.DistanceReading - cycle.PrevDistance;
    cycle.PrevDistance = live.DistanceReading;
    inc.fuel = live.FuelUsedReading - cycle.PrevFuelUsed;
    cycle.PrevFuelUsed = live.FuelUsedReading;
    inc.engineTime = live.EngineTimeReading - cycle.PrevEngineTime;
    cycle.PrevEngineTime = live.EngineTimeReading;
    if (live.TickInterval < kFuelIntegrationLimitMs) {
        inc.fuel = IntegratedFuel(live, cycle.FuelCarry);
    }
    return inc;
}

void AddDistance(TripStore::Session& store, DisplayFields& display, const CounterTable& table,
                 double distance) {
    for (std::size_t i = 0; i < kAccumulators.size(); ++i) {
        store.WriteFloat(kAccumulators[i].section, kKeyTrip, table[i].trip + distance);
    }
    for (std::size_t i : kShownOrder) {
        display.SetText(kAccumulators[i].distance, FloatText(table[i].trip + distance));
    }
}

void AddFuel(TripStore::Session& store, DisplayFields& display, const CounterTable& table,
             double level, double fuel) {
    for (std::size_t i = 0; i < kAccumulators.size(); ++i) {
        store.WriteFloat(kAccumulators[i].section, kKeyFuel, table[i].fuel + fuel);
    }
    store.WriteFloat("TripTank", kKeyFuelLevel, level - fuel);
    for (std::size_t i : kShownOrder) {
        display.SetText(kAccumulators[i].fuel, FloatText(RoundTo(table[i].fuel + fuel, -1)));
    }
    display.SetText(kLevelField, FloatText(RoundTo(level - fuel, -1)));
}

// The consumption and the range come from the stored values, this cycle's
// increments not included.
void AddEngineTime(TripStore::Session& store, DisplayFields& display, const CounterTable& table,
                   double level, double engineTime) {
    for (std::size_t i = 0; i < kAccumulators.size(); ++i) {
        store.WriteFloat(kAccumulators[i].section, kKeyEngineTime,
                         table[i].engineTime + engineTime);
    }
    for (std::size_t i : kShownOrder) {
        const Counters& x = table[i];
        if (x.trip != 0) {
            display.SetText(kAccumulators[i].consumption, Fixed2(x.fuel * 100 / x.trip));
        }
    }
    ShowRange(display, level, table[kTank].trip, table[kTank].fuel);
}

void TwoTripSteps(BoardState& state, BoardEnv& env, TripStore::Session& store, double level) {
    const CounterTable table = ReadCounters(store);
    const Increments inc = FormIncrements(state.cycle, state.live);
    if (inc.distance != 0) {
        AddDistance(store, env.display, table, inc.distance);
    }
    if (inc.fuel != 0) {
        AddFuel(store, env.display, table, level, inc.fuel);
    }
    if (inc.engineTime != 0) {
        AddEngineTime(store, env.display, table, level, inc.engineTime);
    }
}

}  // namespace

void TwoTripUpdateTrips(BoardState& state, BoardEnv& env) {
    RunTripCycle(state, env, &TwoTripSteps);
}

}  // namespace tb
