// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "adapter_port.h"
#include "serial_port.h"

namespace tb::obd {

namespace {

// The whole text must be the number: for "38400x" the parse stops before the x and the answer is
// false, though *out may hold 38400 by then. Callers therefore parse into a local first. Leading
// spaces and a plus sign are not accepted.
template <typename T>
bool ParseNumber(std::string_view text, T* out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && ptr == end;
}

// A decimal in [low, high], or the reason it is not one in *error.
bool ParseBounded(std::string_view option, std::string_view text, double low, double high,
                  const char* what, double* out, std::string* error) {
    // A local, so that a refused value leaves the default in *out untouched.
    double value = 0;
    // from_chars also reads "inf" and "nan". A NaN is neither below low nor above high, so without
    // isfinite it would pass the bounds.
    if (!ParseNumber(text, &value) || !std::isfinite(value) || value < low || value > high) {
        // For --ve 2 the message reads "--ve: a volumetric efficiency from 0.3 to 1.5, not 2".
        char bounds[64];
        std::snprintf(bounds, sizeof bounds, " from %g to %g, not ", low, high);
        *error = std::string(option) + ": " + what + bounds + std::string(text);
        return false;
    }
    *out = value;
    return true;
}

}  // namespace

// The defaults and bounds quoted here are plain text. A change to kDefaultVolumetricEfficiency or
// to the limits in ParseOptions has to be repeated here by hand.
std::string UsageText() {
    return "Usage: tarmolink-obd --device PATH|tcp://HOST:PORT [options]\n"
           "\n"
           "Publishes the telemetry server \"Tarmolink\" for the tripboard dashboard and\n"
           "feeds it from an ELM327-compatible OBD-II adapter on a serial port or, for a\n"
           "WiFi adapter, on a TCP port.\n"
           "\n"
           "  --device PATH        the adapter's serial port (e.g. /dev/ttyUSB0, /dev/rfcomm0,\n"
           "                       or better its stable name under /dev/serial/by-id/)\n"
           "  --device tcp://HOST:PORT\n"
           "                       a WiFi adapter (commonly tcp://192.168.0.10:35000)\n"
           "  --baud N             line speed, default 38400 (9600 and 115200 are common)\n"
           "  --fuel petrol|diesel fuel for the air-mass estimate of the fuel rate, default "
           "petrol\n"
           "  --displacement L     engine displacement in litres, for the estimate from manifold\n"
           "                       pressure when the vehicle has neither fuel rate nor air flow\n"
           "  --ve E               volumetric efficiency of that estimate, default 0.85\n"
           "  --fuel-factor F      scale the fuel rate by F (0.5 to 2), as tripboard-log's fuel\n"
           "                       calibration between full fills finds it; default 1\n"
           "  --log FILE           append every exchange with the adapter to FILE, timestamped\n"
           "  --record FILE        write every reading to FILE, for tarmolink-sim --replay FILE\n"
           "  --help               this text\n"
           "\n"
           "Which vehicle values go to which dashboard parameters, and how the counters are\n"
           "integrated, is described in obd.md in /usr/share/doc/tarmolink (docs/ in\n"
           "the source tree).\n";
}

// Walks the arguments in pairs of option and value. A value is checked before it is stored in the
// options, and an option given twice keeps its last value. The first error ends the parse with its
// reason in *error.
std::optional<Options> ParseOptions(int argc, const char* const* argv, std::string* error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Help takes no value and returns at once: what follows it is not looked at, and a missing
        // --device is no error. A mistake before it is still reported.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
        // Every option from here on takes a value, so an argument with nothing after it cannot be
        // valid whatever its name. It is reported here, before the names are compared.
        if (i + 1 >= argc) {
            *error =
                std::string(arg) + (arg.starts_with("--") ? " needs a value" : ": unknown option");
            return std::nullopt;
        }
        // The next argument is taken as the value whatever it looks like, dashes included. The
        // increment here and the one in the loop together step over the pair.
        const std::string_view value = argv[++i];
        if (arg == "--device") {
            // Only text that looks like a TCP address is held to that form. Anything else is taken
            // as a path, and whether it can be opened shows only when the poller tries.
            if (LooksLikeTcp(value) && !ParseTcpAddress(value)) {
                *error = "--device: not a TCP address (tcp://HOST:PORT): " + std::string(value);
                return std::nullopt;
            }
            options.poller.device = value;
        } else if (arg == "--log") {
            if (value.empty()) {
                *error = "--log needs a file";
                return std::nullopt;
            }
            options.logPath = value;
        } else if (arg == "--record") {
            if (value.empty()) {
                *error = "--record needs a file";
                return std::nullopt;
            }
            options.recordPath = value;
        } else if (arg == "--ve") {
            if (!ParseBounded(arg, value, 0.3, 1.5, "a volumetric efficiency",
                              &options.poller.volumetricEfficiency, error))
                return std::nullopt;
        } else if (arg == "--fuel-factor") {
            if (!ParseBounded(arg, value, 0.5, 2.0, "a factor", &options.poller.fuelFactor, error))
                return std::nullopt;
        } else if (arg == "--baud") {
            int baud = 0;
            // Being a number is not enough: the speed must be one BaudConstant knows, since a
            // serial line is set by such constants and not by arbitrary rates.
            if (!ParseNumber(value, &baud) || !BaudConstant(baud)) {
                *error = "--baud: not a serial speed: " + std::string(value);
                return std::nullopt;
            }
            options.poller.baud = baud;
        } else if (arg == "--fuel") {
            if (value == "petrol")
                options.poller.fuel = FuelKind::kPetrol;
            else if (value == "diesel")
                options.poller.fuel = FuelKind::kDiesel;
            else {
                *error = "--fuel: petrol or diesel, not " + std::string(value);
                return std::nullopt;
            }
        } else if (arg == "--displacement") {
            // Not left to ParseBounded, whose lower bound is itself allowed: a displacement of 0
            // must be refused here. Without the option the setting keeps its default, and the
            // choice of fuel source depends on it.
            double litres = 0;
            if (!ParseNumber(value, &litres) || !std::isfinite(litres) || litres <= 0 ||
                litres > 20) {
                *error = "--displacement: litres between 0 and 20, not " + std::string(value);
                return std::nullopt;
            }
            options.poller.displacementLitres = litres;
        } else {
            *error = std::string(arg) + ": unknown option";
            return std::nullopt;
        }
    }
    // Checked after the loop because the options may come in any order. An empty value given to
    // --device ends up here too.
    if (options.poller.device.empty()) {
        *error = "--device PATH is required";
        return std::nullopt;
    }
    return options;
}

}  // namespace tb::obd
