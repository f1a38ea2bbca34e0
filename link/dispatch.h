// SPDX-License-Identifier: GPL-3.0-or-later
// OnServerData: the common prologue and the table of parameter handlers.
// The table is data, so the two-trip build replaces entries one by one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "clock.h"
#include "display_fields.h"
#include "live_readings.h"
#include "parameter_record.h"

namespace tb {

struct DispatchEnv {
    LiveReadings& live;
    ConsumptionSlots& consumption;
    DisplayFields& display;
    Clock& clock;
    // Parameter 87's trip cycle; runs before EngineTimeReading takes the new reading.
    std::function<void()> updateTrips;
};

// A handler performs its steps in order; it sets answer to 1 where the record
// counts as handled, and a failure leaves as an exception.
using ParameterHandler = void (*)(DispatchEnv& env, const ParameterRecord& record,
                                  std::int32_t& answer);

class DispatchTable {
public:
    // The four-trip build's table.
    static DispatchTable Standard();

    void Set(std::uint32_t id, ParameterHandler handler) { handlers_[id] = handler; }
    ParameterHandler Find(std::uint32_t id) const;

private:
    std::map<std::uint32_t, ParameterHandler> handlers_;
};

// Prologue, then the record's handler. answer is 0 on entry and stays 0 for an
// id with no handler; a failure propagates with answer as far as it got.
void OnServerData(DispatchEnv& env, const DispatchTable& table, const ParameterRecord& record,
                  std::int32_t& answer);

}  // namespace tb
