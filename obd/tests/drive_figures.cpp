// SPDX-License-Identifier: GPL-3.0-or-later
// The drive figures of docs/obd.md ("Measured"), run by hand, in real time
// (some three minutes each test): not part of the test suite.
//   obd_drive_figures --gtest_filter='DriveFigures.SlowAdapter*'
// A town-and-highway drive with coasting on overrun, through the emulator,
// the real tarmolink-obd and the real tripboard, at 0.3, 0.6 and 1.0 s an
// answer; and through the poller alone with the engine's fuel corrections
// given one after another.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

#include "elm_emulator.h"
#include "obd_drive.h"
#include "poller.h"

namespace tb::test {
namespace {

using namespace std::chrono_literals;

// Standing while the adapter is set up, town, a stop, the highway, coasting
// down in gear (the fuel cut on overrun) twice, idling, the engine off.
VehicleScript TestDrive() {
    return {{{15, 0, 0},
             {10, 0, 50},
             {25, 50, 50},
             {8, 50, 0, true, true},
             {5, 0, 0},
             {15, 0, 90},
             {30, 90, 90},
             {10, 90, 40, true, true},
             {15, 40, 40},
             {8, 40, 0, true, true},
             {10, 0, 0},
             {20, 0, 0, false}}};
}

// The emulated vehicle's own fuel rate, l/h: what its 5E gives.
double TrueFuelRate(const VehicleScript& script, double t) {
    if (!script.EngineOnAt(t) || script.OverrunAt(t))
        return 0;
    return 0.8 + 0.06 * std::round(script.SpeedAt(t));
}

// The integral over [from, to] of f, in steps of 10 ms.
double Integral(double from, double to, const std::function<double(double)>& f) {
    double sum = 0;
    for (double t = from; t < to; t += 0.01)
        sum += f(t) * std::min(0.01, to - t);
    return sum;
}

struct SlowRun {
    double answerSeconds;
    double storedKm = 0, givenKm = 0;
    double storedEngine = 0, runningEngine = 0;
    double storedFuel = 0, trueFuel = 0;
};

void Drive(SlowRun& run) {
    EmulatorConfig config;
    config.script = TestDrive();
    config.answerSeconds = run.answerSeconds;
    BridgeDrive drive(config);
    ASSERT_TRUE(drive.published) << drive.Logs();
    drive.StartDashboard();
    drive.RunUntil(config.script.Duration());
    // The last cycles of the drive reach the store in their own time.
    std::this_thread::sleep_for(5s);
    ASSERT_TRUE(drive.dashboard->Running()) << drive.Logs();
    run.storedKm = drive.Stored("Trip");
    run.storedEngine = drive.Stored("EngineTime");
    run.storedFuel = drive.Stored("Fuel");
    // The integral of the speeds the adapter gave, from its first answer to its last.
    const auto given = drive.emulator.SpeedsGiven();
    ASSERT_GE(given.size(), 2u) << drive.Logs();
    for (std::size_t i = 1; i < given.size(); ++i)
        run.givenKm += (given[i].second + given[i - 1].second) / 2 *
                       (given[i].first - given[i - 1].first) / 3600;
    const double from = given.front().first, to = given.back().first;
    run.runningEngine = Integral(from, to, [&](double t) {
        return config.script.EngineOnAt(t) ? 1.0 : 0.0;
    });
    run.trueFuel = Integral(from, to, [&](double t) {
        return TrueFuelRate(config.script, t) / 3600;
    });
    drive.dashboard->Stop();
    drive.bridge->Stop();
}

TEST(DriveFigures, SlowAdapterStoresTheDistanceItGave) {
    std::vector<SlowRun> runs = {{0.3}, {0.6}, {1.0}};
    std::vector<std::thread> threads;
    for (SlowRun& run : runs)
        threads.emplace_back([&run] { Drive(run); });
    for (auto& t : threads)
        t.join();
    std::printf("s/answer  stored km  given km  ratio   engine s stored/running  fuel l stored/true\n");
    for (const SlowRun& r : runs) {
        std::printf("%8.1f  %9.3f  %8.3f  %.4f  %7.0f / %-7.1f  %7.3f / %.3f\n", r.answerSeconds,
                    r.storedKm, r.givenKm, r.storedKm / r.givenKm, r.storedEngine,
                    r.runningEngine, r.storedFuel, r.trueFuel);
        EXPECT_NEAR(r.storedKm, r.givenKm, 0.02 * r.givenKm) << r.answerSeconds;
    }
}

// The fuel the bridge counts on the test drive, its air estimated from the
// manifold pressure, as the vehicle gives one more of the engine's
// corrections after another.
TEST(DriveFigures, EngineCorrectionsOnTheTestDrive) {
    struct Variant {
        const char* name;
        std::set<std::uint8_t> more;
        double litres = 0;
    };
    std::vector<Variant> variants = {
        {"none", {}},
        {"+ trims 06, 07", {0x06, 0x07}},
        {"+ ratio 44", {0x06, 0x07, 0x44}},
        {"+ fuel cut 03", {0x03, 0x06, 0x07, 0x44}},
    };
    std::vector<std::thread> threads;
    for (Variant& v : variants)
        threads.emplace_back([&v] {
            EmulatorConfig config;
            config.script = TestDrive();
            config.pids = {0x04, 0x05, 0x0B, 0x0C, 0x0D, 0x0F, 0x20, 0x40, 0x42};
            config.pids.insert(v.more.begin(), v.more.end());
            config.shortTrimPercent = -2.3;
            config.longTrimPercent = -1.6;
            config.equivalenceRatio = 1.0;
            TempDir dir;
            ElmEmulator emulator(config, dir.file("ttyOBD"));
            obd::PollerSettings settings;
            settings.device = emulator.DevicePath();
            settings.displacementLitres = 1.6;
            settings.log = [](const std::string&) {};
            obd::Poller poller(settings);
            std::thread run([&] { poller.Run(); });
            while (emulator.Elapsed() < config.script.Duration())
                std::this_thread::sleep_for(100ms);
            v.litres = poller.TakeNewer(0)->readings.totals.fuelLitres;
            poller.Stop();
            run.join();
        });
    for (auto& t : threads)
        t.join();
    std::printf("corrections        fuel l   against none\n");
    for (const Variant& v : variants)
        std::printf("%-16s  %7.4f   %+6.2f %%\n", v.name, v.litres,
                    (v.litres / variants.front().litres - 1) * 100);
    EXPECT_LT(variants.back().litres, variants.front().litres);
}

}  // namespace
}  // namespace tb::test
