// SPDX-License-Identifier: GPL-3.0-or-later
// Where the published readings come from: the vehicle model following a
// scenario, or a recorded stream played back moment by moment.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "record_stream.h"
#include "scenario.h"
#include "telemetry.h"
#include "vehicle_model.h"

namespace tb::sim {

class ReadingSource {
  public:
    virtual ~ReadingSource() = default;
    // Drive time of the current moment.
    virtual std::int64_t TimeMs() const = 0;
    virtual std::vector<Reading> Current(std::int32_t selectedCode) const = 0;
    // The current moment is the drive's last.
    virtual bool AtEnd() const = 0;
    // The next moment; past the end the last one is held.
    virtual void Advance() = 0;
};

std::unique_ptr<ReadingSource> ModelSource(Scenario scenario);
// Throws RecordStreamError when the stream has no readings.
std::unique_ptr<ReadingSource> ReplaySource(std::vector<TimedReading> stream);

}  // namespace tb::sim
