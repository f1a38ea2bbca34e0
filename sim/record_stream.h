// SPDX-License-Identifier: GPL-3.0-or-later
// The record stream: every reading the simulated server publishes, with its
// drive time, one per line, so a drive can be captured and played back.
//   <drive ms> TAB <id> TAB <value> TAB <descriptor>
// Texts are written in UTF-8 (read back into Windows-1251); lines that start
// with '#' and empty lines are ignored.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "telemetry.h"

namespace tb::sim {

struct TimedReading {
    std::int64_t timeMs = 0;
    Reading reading;
};

class RecordStreamError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class RecordWriter {
  public:
    explicit RecordWriter(const std::string& path);  // throws RecordStreamError
    void Write(std::int64_t timeMs, const std::vector<Reading>& readings);

  private:
    std::ofstream out_;
};

// Times must not go back. Throws RecordStreamError "path: line N: why".
std::vector<TimedReading> ReadRecordStream(const std::string& path);
std::vector<TimedReading> ParseRecordStream(const std::string& text);

}  // namespace tb::sim
