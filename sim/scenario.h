// SPDX-License-Identifier: GPL-3.0-or-later
// A drive for the simulated server: timed segments the vehicle model follows,
// the ambient temperature and the stored trouble codes. Read from a small
// text format (docs/simulator.md) or taken from the built-in drives.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tb::sim {

enum class SegmentKind {
    Off,    // standing, engine off, selector in P
    Idle,   // standing, engine running, selector in P
    Stop,   // brake to a standstill and wait, engine running, selector in D
    Drive,  // reach and hold a speed, selector in D
};

struct Segment {
    SegmentKind kind = SegmentKind::Off;
    std::int64_t durationMs = 0;
    double speedKmh = 0;  // Drive only
    bool overdriveOff = false;
    friend bool operator==(const Segment&, const Segment&) = default;
};

struct TroubleCode {
    std::uint16_t code = 0;
    std::uint8_t status = 0;
    friend bool operator==(const TroubleCode&, const TroubleCode&) = default;
};

struct Scenario {
    double ambientC = 10;
    std::vector<TroubleCode> codes;
    std::vector<Segment> segments;
    std::int64_t DurationMs() const;
};

// Raised with "line N: why".
class ScenarioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

Scenario ParseScenario(std::string_view text);

// The text of a built-in drive ("mixed", the default, about fifteen minutes;
// "short", under a minute; "midnight", a minute with a fuel stop, for a
// dashboard whose clock nears midnight at a month's end), or nothing.
std::optional<std::string_view> BuiltinScenarioText(std::string_view name);
std::vector<std::string_view> BuiltinScenarioNames();

// A built-in name, or else the path of a scenario file.
Scenario LoadScenario(const std::string& nameOrPath);

}  // namespace tb::sim
