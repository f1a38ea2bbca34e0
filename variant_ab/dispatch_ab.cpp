// SPDX-License-Identifier: GPL-3.0-or-later
// The two-trip build's parameter handlers: no speed or engine-speed gauges,
// the fuel-used reading kept for the cycle, the server's average consumption.
#include <string>

#include "decoders.h"
#include "number_text.h"
#include "trip_counters.h"
#include "two_trip.h"

namespace tb {

namespace {

// No text field and no bar, so no ToInt: "0.0" and "12.5" are speeds too.
void VehicleSpeed(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    env.consumption[0] = ToFloat(r.value);
    // Standing still: the consumption samples of the last drive no longer count.
    if (env.consumption[0] == 0) {
        for (std::size_t i = 1; i < env.consumption.size(); ++i) {
            env.consumption[i] = 0;
        }
    }
    answer = 1;
}

void EngineSpeed(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    env.live.EngineRpm = ToInt(r.value);
    answer = 1;
}

void FuelUsed(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    const Descriptor d = SplitDescriptor(r.descriptor);
    env.display.SetText("Label13", d.name + " " + r.value + " " + d.unit);
    env.display.SetText("Label31", r.value);
    env.display.SetText("Label32", FloatText(ToFloat(r.value) * kFuelPrice));
    env.live.FuelUsedReading = ToFloat(r.value);
    answer = 1;
}

// The server's own average consumption.
void AverageConsumption(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    env.display.SetText("Label49", r.value);
    answer = 1;
}

}  // namespace

DispatchTable TwoTripDispatch() {
    DispatchTable table = DispatchTable::Standard();
    table.Set(1, VehicleSpeed);
    table.Set(11, EngineSpeed);
    table.Set(84, FuelUsed);
    table.Set(132, AverageConsumption);
    return table;
}

}  // namespace tb
