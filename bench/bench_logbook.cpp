// SPDX-License-Identifier: GPL-3.0-or-later
// The logbook's cost against its peers, measured in the same run:
// - a day-closing trip cycle with the logbook (its rows kept durably in
//   logbook.pending before the commit, appended durably after it) against
//   the same cycle without it: what a reset costs more;
// - reading a logbook of 10 000 rows (tripboard-log's work before any table)
//   against reading the same bytes and counting their lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "board.h"
#include "fake_clock.h"
#include "logbook.h"
#include "logbook_file.h"
#include "quiet_parts.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes its samples by value, so sorting leaves the caller's order alone. With an even count the
// upper of the two middle values is returned, so 1, 2, 3, 4 gives 3; no samples give 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A store whose every cycle closes a day: the clock moves a day per cycle.
struct DayRig {
    // Both rigs construct a Logbook, but only the one with the flag passes it to UpdateTrips; a
    // null pointer in env is the sole difference between the two measured cycles.
    explicit DayRig(bool withLogbook)
        : book(tb::logbook::LogbookPathFor(path), "tripboard"),
          env{display, link, clock, store, report, withLogbook ? &book : nullptr} {
        state.live.EngineRpm = 800;
        state.live.FuelRateText = "7.2";
        state.live.ShortTermText = "8.5";
        state.live.DistanceReading = 100;
        state.live.TickInterval = 1000;
        // An untimed first cycle, so that the work of the very first update stays out of the
        // samples.
        Cycle();
    }
    void Cycle() {
        day += 1;
        // Months of 28 days keep each date valid: day 27 gives 28 January, day 28 gives 1
        // February. The year is fixed, so the dates repeat after 336 cycles.
        clock.setToday({2027, 1 + day / 28 % 12, 1 + day % 28});
        state.live.DistanceReading += 0.01;
        state.live.EngineTimeReading += 1;
        tb::UpdateTrips(state, env);
    }
    // The order of these members matters: path needs dir, store and book need path, and env is
    // built from the members above it. Destruction runs backwards, so the folder goes after
    // everything that uses files in it.
    tb::test::TempDir dir;
    std::string path = dir.file("tripboard/rashod.ini");
    tb::TripStore store{path};
    tb::test::QuietDisplay display;
    tb::test::QuietLink link;
    tb::test::FakeClock clock;
    tb::test::QuietReport report;
    tb::logbook::Logbook book;
    tb::BoardEnv env;
    tb::BoardState state;
    int day = 0;
};

void ResetCycleWithAndWithoutLogbook(double seconds) {
    DayRig with(true), without(false);
    std::vector<double> a, b;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // Runs until the time is up and at least 100 pairs are taken, so a slow disk lengthens the run
    // instead of thinning the median.
    while (Clock::now() < end || a.size() < 100) {
        const auto t0 = Clock::now();
        // The two rigs take turns within one pass, so a change in the machine's load falls on
        // both. The middle time stamp ends one sample and starts the other.
        with.Cycle();
        const auto t1 = Clock::now();
        without.Cycle();
        const auto t2 = Clock::now();
        a.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        b.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    const double w = Median(a), wo = Median(b);
    std::printf(
        "day-closing cycle: with the logbook median %.0f us, without %.0f us, with/without = "
        "%.2f over %zu cycles (the rows are kept in logbook.pending first, then appended)\n",
        w, wo, wo > 0 ? w / wo : 0, a.size());
    std::fflush(stdout);
}

void ReadTenThousandRows(double seconds) {
    tb::test::TempDir dir;
    const std::string path = dir.file("logbook.csv");
    tb::logbook::LogRow row{"day",        "2027-01-31T00:00:05",
                            "2027-01-30", "TripDay",
                            "42.125",     "3.333",
                            "2400",       "7.91",
                            "1234.5",     "",
                            "",           "",
                            "tripboard"};
    // The file is written once, before any timing. Identical rows give each line the same parsing
    // work.
    std::vector<tb::logbook::LogRow> rows(10000, row);
    tb::logbook::AppendRows(path, rows);
    std::vector<double> parse, floor;
    std::size_t count = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end || parse.size() < 20) {
        const auto t0 = Clock::now();
        // Kept outside the loop and printed at the end, so the report shows how many rows were
        // really read back.
        count = tb::logbook::ReadLogbook(path).rows.size();
        const auto t1 = Clock::now();
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        const std::string bytes = s.str();
        // Being volatile, the count must be stored, which keeps the compiler from dropping the
        // floor's work as unused.
        volatile std::size_t lines = std::count(bytes.begin(), bytes.end(), '\n');
        static_cast<void>(lines);
        const auto t2 = Clock::now();
        parse.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        floor.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    const double p = Median(parse), f = Median(floor);
    std::printf(
        "logbook of %zu rows: read and parsed median %.0f us, read and lines counted %.0f us, "
        "parse/floor = %.2f\n",
        count, p, f, f > 0 ? p / f : 0);
    std::fflush(stdout);
}

}  // namespace

int main() {
    ResetCycleWithAndWithoutLogbook(3.0);
    ReadTenThousandRows(2.0);
    return 0;
}
