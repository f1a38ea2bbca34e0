// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard's screen options: the window as designed (1024 x 600, the
// default), scaled as a whole to fit the screen, or full screen as a kiosk.
//   --fit        scale the designed window to fit the screen, proportions kept
//   --kiosk      full screen without a frame; implies --fit
//   --scale F    this scale, whatever the screen (0.25 ... 4)
// Options the dashboard does not know are left for the toolkit.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tb {

struct ScreenOptions {
    bool fit = false;
    bool kiosk = false;
    std::optional<double> scale;  // forced: designed pixels to screen pixels
    bool help = false;

    // The window as designed, in a window of its own: no kiosk, and a scale of
    // 1 given or no fit asked for (a given scale counts over the fit).
    bool Designed() const { return !kiosk && (scale ? *scale == 1 : !fit); }
};

// Takes the screen options out of args (argv[0] stays); nothing, with the
// reason in *error, for a value that cannot be used.
std::optional<ScreenOptions> TakeScreenOptions(std::vector<std::string>& args, std::string* error);

std::string ScreenOptionsHelp();

}  // namespace tb
