// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of tarmolink-obd.
#pragma once

#include <optional>
#include <string>

#include "poller.h"

namespace tb::obd {

struct Options {
    PollerSettings poller;
    std::string logPath;     // --log: the exchanges with the adapter go here
    std::string recordPath;  // --record: every reading of every pass goes here
    bool help = false;
};

// Nothing, with the reason in *error, for a command line that cannot be used.
std::optional<Options> ParseOptions(int argc, const char* const* argv, std::string* error);

std::string UsageText();

}  // namespace tb::obd
