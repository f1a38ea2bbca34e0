// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_options.h"

#include <charconv>
#include <cmath>

namespace tb {

namespace {

// Parses the dashboard's screen switches and supplies their help lines. One pass over the
// arguments fills the options and sets aside whatever it does not recognise; the caller's vector
// is replaced only when the whole pass succeeds. The bounds below are inclusive and hold only for
// a scale given by hand.
constexpr double kMinScale = 0.25, kMaxScale = 4.0;

}  // namespace

std::optional<ScreenOptions> TakeScreenOptions(std::vector<std::string>& args,
                                               std::string* error) {
    ScreenOptions options;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i == 0) {
            rest.push_back(arg);
        } else if (arg == "--fit") {
            options.fit = true;
        } else if (arg == "--kiosk") {
            options.kiosk = true;
            options.fit = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--scale" || arg.starts_with("--scale=")) {
            std::string value;
            if (arg == "--scale") {
                if (i + 1 >= args.size()) {
                    *error = "--scale needs a value";
                    return std::nullopt;
                }
                // The next argument is taken whatever it looks like, so "--scale --fit" fails on
                // the value "--fit" and does not turn the fit on.
                value = args[++i];
            } else {
                value = arg.substr(8);
            }
            double scale = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), scale);
            // "2x" parses as 2 but stops before the x, which the end check catches. "nan" parses
            // cleanly and fails both range comparisons, so only isfinite turns it away.
            if (ec != std::errc() || end != value.data() + value.size() || !std::isfinite(scale) ||
                scale < kMinScale || scale > kMaxScale) {
                *error = "--scale: a factor from 0.25 to 4, not " + value;
                return std::nullopt;
            }
            options.scale = scale;
        } else {
            rest.push_back(arg);
        }
    }
    args = std::move(rest);
    return options;
}

std::string ScreenOptionsHelp() {
    return "  --fit        scale the designed 1024 x 600 window as a whole to fit the screen,\n"
           "               keeping its proportions\n"
           "  --kiosk      full screen without a frame, scaled to fit (implies --fit)\n"
           "  --scale F    draw the window at scale F (0.25 to 4) on any screen\n";
}

}  // namespace tb
