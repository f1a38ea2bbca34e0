// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in drives, in the scenario format itself so they read like the
// files a user writes.
#include <array>
#include <utility>

#include "scenario.h"

namespace tb::sim {

namespace {

constexpr std::string_view kMixed = R"(# A mixed drive of about fifteen minutes.
ambient 8
codes 0301:02 0171:06 C100:01

# Cold start; the driver switches the engine off and on again once while
# settling in, then lets it idle.
off 5
idle 15
off 8
idle 25

# Town, with stops at the lights.
drive 30 40
drive 20 50
stop 20
drive 35 45
drive 15 30
stop 30
drive 40 55 od-off
drive 20 35 od-off
stop 15
drive 45 50

# Highway.
drive 40 90
drive 180 110
drive 60 90

# Back into town.
drive 40 50
drive 25 40
stop 25

# Idling in a car park, then the engine is switched off.
idle 90
off 60

# Restart and a short hop.
drive 50 40
stop 10
idle 10
off 10
)";

constexpr std::string_view kShort = R"(# A short drive of under a minute, for quick runs.
ambient 15
codes 0301:02 0171:06

off 2
idle 4
drive 12 50
drive 6 30 od-off
stop 8
off 6
drive 8 40
stop 3
)";

// For the logbook: started with the dashboard's clock a little before
// midnight on a month's last day, the drive closes the day and the month on
// its way, and its engine-off stop is where the driver refuels.
constexpr std::string_view kMidnight =
    R"(# About a minute across midnight at a month's end, with a fuel stop.
ambient 3
codes 0171:06

off 1
idle 3
drive 16 50
stop 10

# The fuel stop: the engine off while the driver refuels.
off 8

idle 2
drive 14 40
stop 8
off 5
)";

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kBuiltins = {{
    {"mixed", kMixed},
    {"short", kShort},
    {"midnight", kMidnight},
}};

}  // namespace

std::optional<std::string_view> BuiltinScenarioText(std::string_view name) {
    for (const auto& [n, text] : kBuiltins) {
        if (n == name)
            return text;
    }
    return std::nullopt;
}

std::vector<std::string_view> BuiltinScenarioNames() {
    std::vector<std::string_view> names;
    for (const auto& [n, text] : kBuiltins)
        names.push_back(n);
    return names;
}

}  // namespace tb::sim
