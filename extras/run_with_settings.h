// SPDX-License-Identifier: GPL-3.0-or-later
// A program's main with the settings beside the core: --help, the settings
// file and the command line first, then the dashboard with the extras on its
// window. With no settings the window is the plain dashboard's.
#pragma once

#include <string>
#include <vector>

#include "dashboard_config.h"
#include "screen_options.h"
#include "settings.h"

namespace tb::extras {

// The screen the window is shown on: the command line's --fit, --kiosk and
// --scale count over the file's fit, kiosk and scale; kiosk implies fit.
ScreenOptions ScreenFrom(const ScreenOptions& given, const Settings& settings);

int RunWithSettings(int argc, char** argv, const DashboardConfig& config,
                    const std::vector<std::string>& liveFields);

}  // namespace tb::extras
