// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of tarmolink-sim.
#pragma once

#include <optional>
#include <string>

namespace tb::sim {

struct SimOptions {
    double speed = 1;                // drive seconds per wall-clock second
    std::string scenario = "mixed";  // a built-in name or a file
    std::string recordPath;
    std::string replayPath;
    std::string logPath;
    std::string tracePath;
    std::string summaryPath;
    int dashboards = 1;  // the drive starts once this many have registered
    bool exitAtEnd = false;
    bool quiet = false;
    bool help = false;
};

// Throws std::invalid_argument with a one-line reason.
SimOptions ParseSimOptions(int argc, const char* const* argv);

extern const char* const kSimUsage;

}  // namespace tb::sim
