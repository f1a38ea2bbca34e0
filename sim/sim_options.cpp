// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_options.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace tb::sim {

// Turns the command line into a SimOptions and holds the help text. ParseSimOptions walks argv
// once from left to right, and the two number readers check their range on the spot, so the first
// bad argument ends parsing with std::invalid_argument. Paths and the scenario name are stored as
// given, without a look at the file system. The one rule that spans two options is checked after
// the loop.
const char* const kSimUsage =
    "usage: tarmolink-sim [options]\n"
    "A simulated telemetry server: publishes the window \"Tarmolink\" and, once a\n"
    "dashboard has registered, sends the records it subscribed to, from a vehicle\n"
    "model driven through a scenario (or from a recorded stream).\n"
    "\n"
    "  --speed N          time scale: N drive seconds per second (default 1)\n"
    "  --scenario NAME    built-in drive: mixed (default, about 15 min), short\n"
    "                     (49 s) or midnight (about a minute with an engine-off\n"
    "                     fuel stop; with the dashboard's clock shortly before\n"
    "                     midnight on a month's last day it closes a day and a month)\n"
    "  --scenario FILE    a scenario file (simulator.md in /usr/share/doc/tarmolink,\n"
    "                     docs/ in the source tree)\n"
    "  --record FILE      write every reading published, with its drive time\n"
    "  --replay FILE      play a recorded stream back instead of the model\n"
    "  --exit-at-end      end when the drive is over (default: hold the last segment)\n"
    "  --dashboards N     start the drive once N dashboards have registered (default 1)\n"
    "  --log FILE         one line per command received\n"
    "  --trace FILE       one line per record sent: wall ms sent, answered, id, answer, value\n"
    "  --summary FILE     at exit: drive time, distance, engine time, fuel counters\n"
    "  --quiet            no messages on standard output\n"
    "  --help             this text\n"
    "CmdUnload, SIGTERM and SIGINT end it.\n";

namespace {

double Speed(std::string_view text) {
    double v = 0;
    const auto* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    // from_chars takes no leading blank or plus sign, and the r.ptr test refuses trailing text, so
    // "2x" fails although the 2 was read. It does accept "nan", which would pass both range
    // comparisons, hence the isfinite test.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v) || v <= 0 || v > 1000)
        throw std::invalid_argument("--speed wants a number above 0 and at most 1000");
    return v;
}

int Dashboards(std::string_view text) {
    int v = 0;
    const auto* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    // A number too large for int sets r.ec, and "1.5" stops at the dot with r.ptr short of end.
    if (r.ec != std::errc() || r.ptr != end || v < 1 || v > 64)
        throw std::invalid_argument("--dashboards wants a whole number from 1 to 64");
    return v;
}

}  // namespace

SimOptions ParseSimOptions(int argc, const char* const* argv) {
    SimOptions o;
    bool scenarioGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Takes the option's argument by advancing the loop's own i, so the loop goes on behind
        // it; call it once per option. The next word is taken whatever it looks like.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(std::string(a) + " wants a value");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            // Parsing goes on, so a bad option after --help still throws.
            o.help = true;
        } else if (a == "--speed") {
            o.speed = Speed(value());
        } else if (a == "--scenario") {
            o.scenario = value();
            // scenario is "mixed" from the start, so its text alone cannot tell a chosen drive
            // from the default.
            scenarioGiven = true;
        } else if (a == "--record") {
            o.recordPath = value();
        } else if (a == "--replay") {
            o.replayPath = value();
        } else if (a == "--log") {
            o.logPath = value();
        } else if (a == "--trace") {
            o.tracePath = value();
        } else if (a == "--summary") {
            o.summaryPath = value();
        } else if (a == "--dashboards") {
            o.dashboards = Dashboards(value());
        } else if (a == "--exit-at-end") {
            o.exitAtEnd = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else {
            throw std::invalid_argument("unknown option " + std::string(a));
        }
    }
    // Checked after the loop so that the order of the two options does not matter.
    if (scenarioGiven && !o.replayPath.empty())
        throw std::invalid_argument("--scenario and --replay exclude each other");
    return o;
}

}  // namespace tb::sim
