// SPDX-License-Identifier: GPL-3.0-or-later
// The frame every build's trip update cycle runs in, so both builds make the
// same store decisions: open the store once, show the tank level, apply a
// pending refuel, stop early while the engine is stopped (CmdSave after the
// release), roll the day and month over, run the build's own steps, release,
// then advance the histories.
#pragma once

#include <array>
#include <string_view>

#include "board.h"
#include "trip_store.h"

namespace tb {

// Where one accumulator is shown.
struct AccumulatorFields {
    std::string_view section;
    std::string_view distance;
    std::string_view fuel;
    std::string_view consumption;
};

// The stored counters of one accumulator.
struct Counters {
    double trip = 0;
    double fuel = 0;
    double engineTime = 0;
};

// Where the four-trip build shows each accumulator, in the order its cycle
// writes the fields.
inline constexpr std::array<AccumulatorFields, 8> kFourTripFields = {{
    {"TripA", "Label26", "Label27", "Label51"},
    {"TripB", "Label52", "Label53", "Label54"},
    {"TripC", "Label28", "Label36", "Label49"},
    {"TripD", "Label95", "Label96", "Label97"},
    {"TripDay", "Label62", "Label63", "Label64"},
    {"TripMonth", "Label61", "Label68", "Label69"},
    {"TripTotal", "Label75", "Label76", "Label77"},
    {"TripTank", "Label82", "Label83", "Label84"},
}};

// The fields of the accumulator kept in `section`, as the four-trip build
// shows it (the two-trip build shows its accumulators in the same ones).
// A section that is not there does not compile where it is asked for as a
// constant.
constexpr AccumulatorFields FieldsOf(std::string_view section) {
    for (const AccumulatorFields& f : kFourTripFields) {
        if (f.section == section)
            return f;
    }
    throw "no accumulator keeps this section";
}

Counters ReadCounters(TripStore::Session& store, std::string_view section);

// A reset's figures, read from the session before the reset is made.
ResetEvent ResetBefore(TripStore::Session& store, ResetEvent::Kind kind, std::string_view section,
                       Clock& clock);
// Tells the observer of the event just before the session's commit and once
// the commit has succeeded.
void NotifyAfterCommit(TripStore::Session& store, ResetObserver& observer, ResetEvent event);

// The fuel rate (l/h) integrated over the tick interval, in thousandths of a
// litre; callers use it only below the integration limit. What the rounding
// leaves is carried in carry to the next interval, so the increments add up to
// the integral rounded to thousandths however small each interval's share.
double IntegratedFuel(const LiveReadings& live, double& carry);

// A build's own part of the cycle: read its accumulators, form the
// increments, show and write them. level is the tank level after any refuel.
using CycleSteps = void (*)(BoardState& state, BoardEnv& env, TripStore::Session& store,
                            double level);

// A refuel counts as applied only once its commit has succeeded; a failure
// commits what was done before it and is rethrown.
void RunTripCycle(BoardState& state, BoardEnv& env, CycleSteps steps);

// Label34: the km the fuel in the tank lasts at the consumption since the
// last refuel, from the stored tank counters. Without fuel since the refuel
// the range has no value yet and the field keeps what it showed.
void ShowRange(DisplayFields& display, double level, double tankTrip, double tankFuel);

}  // namespace tb
