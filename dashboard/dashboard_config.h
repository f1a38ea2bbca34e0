// SPDX-License-Identifier: GPL-3.0-or-later
// What a build hands the shared window: its layout table, its logic variant
// and its program name, plus where the store and the server are found.
#pragma once

#include <string>

#include "board.h"
#include "clock.h"
#include "layout.h"

namespace tb {

struct DashboardConfig {
    LayoutTable layout = FourTripLayout();
    BoardVariant variant = BoardVariant::FourTrip();
    std::string programName = "tripboard";  // the error report's title
    std::string storePath;                  // empty: DefaultStorePath()
    std::string serverTitle = "Tarmolink";
    std::string linkDirectory;        // empty: from the environment
    Clock* clock = nullptr;           // null: the system clock
    ResetObserver* resets = nullptr;  // null: no one is told of resets
};

}  // namespace tb
