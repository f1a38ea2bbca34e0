// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "elm_emulator.h"
#include "poller.h"
#include "temp_dir.h"

namespace tb::obd {
namespace {

using namespace std::chrono_literals;
using test::DriveSegment;
using test::ElmEmulator;
using test::EmulatorConfig;

// How long a test waits for what it needs, in vehicle seconds: far above what
// any loaded machine takes, and only ever spent when the poller is broken.
constexpr double kPatience = 60;

// A poller on its own thread against an emulator, with short pauses.
struct Rig {
    explicit Rig(EmulatorConfig config, std::chrono::milliseconds slow = 500ms)
        : emulator(std::move(config), dir.file("ttyOBD")), poller(Settings(slow)) {
        thread = std::thread([this] { poller.Run(); });
    }
    ~Rig() {
        poller.Stop();
        thread.join();
    }
    PollerSettings Settings(std::chrono::milliseconds slow) {
        PollerSettings s;
        s.device = emulator.DevicePath();
        s.timings = {1000ms, 500ms, 1000ms};
        s.reopenDelay = 300ms;
        s.slowPeriod = slow;
        s.minPass = 50ms;
        return s;
    }
    struct Seen {
        double wall;
        std::uint64_t pass;
        TripTotals totals;
    };
    using Done = std::function<bool(const std::vector<Seen>&)>;
    // Watches the published passes until the vehicle clock reaches `until`,
    // or until `done` holds for what was seen so far. `wall` is taken after
    // the pass was published, so it is never before the pass's samples.
    std::vector<Seen> Watch(double until, const Done& done = {}) {
        std::vector<Seen> seen;
        while (emulator.Elapsed() < until) {
            if (auto p = poller.TakeNewer(last)) {
                last = p->pass;
                seen.push_back({emulator.Elapsed(), p->pass, p->readings.totals});
                latest = p->readings;
                if (done && done(seen))
                    break;
            }
            std::this_thread::sleep_for(10ms);
        }
        return seen;
    }
    // Waits for `n` passes published after the last one seen.
    bool WaitForPasses(std::uint64_t n) {
        const std::uint64_t target = last + n;
        Watch(emulator.Elapsed() + kPatience,
              [&](const std::vector<Seen>& seen) { return seen.back().pass >= target; });
        return last >= target;
    }
    std::uint64_t last = 0;
    VehicleReadings latest;
    test::TempDir dir;
    ElmEmulator emulator;
    Poller poller;
    std::thread thread;
};

TEST(Poller, DistanceAndFuelMatchTheScriptedDrive) {
    EmulatorConfig config;
    config.script.segments = {{1.5, 0, 0}, {1.5, 0, 72}, {3, 72, 72}, {1.5, 72, 0}, {1, 0, 0}};
    Rig rig(config);
    const auto seen = rig.Watch(config.script.Duration());
    ASSERT_FALSE(seen.empty());
    const TripTotals& t = seen.back().totals;
    // Speeds come as whole km/h, sampled every ~50 ms: within 3 %.
    const double km = config.script.DistanceKm(0, config.script.Duration());
    EXPECT_NEAR(t.distanceKm, km, 0.03 * km);
    // The emulated fuel rate is 0.8 + 0.06 * speed l/h while the engine runs,
    // so the fuel is that of the counted engine time and distance.
    const double litres = (0.8 * t.engineSeconds + 0.06 * t.distanceKm * 3600) / 3600;
    EXPECT_NEAR(t.fuelLitres, litres, 0.03 * litres);
    EXPECT_GT(t.standingFuelLitres, 0);
    EXPECT_LT(t.standingFuelLitres, t.fuelLitres);
    // Engine time is counted between samples, so never more than the run.
    EXPECT_LE(t.engineSeconds, seen.back().wall);
}

TEST(Poller, UnpluggedAdapterIsReopenedAndTheGapIsNotCounted) {
    EmulatorConfig config;
    config.script.segments = {{120, 72, 72}};  // 0.02 km a second
    Rig rig(config);
    const auto before = rig.Watch(kPatience, [](const std::vector<Rig::Seen>& seen) {
        return seen.size() >= 3 && seen.back().totals.distanceKm > 0;
    });
    ASSERT_GT(before.back().totals.distanceKm, 0) << "no distance before the gap";
    const double unplugged = rig.emulator.Elapsed();
    rig.emulator.Unplug();
    // Shorter than the longest step the counters integrate, so a count
    // across the gap would show.
    const auto gap = rig.Watch(unplugged + 1.5);
    const double plugged = rig.emulator.Elapsed();
    rig.emulator.Plug();
    const double atPlug = (gap.empty() ? before : gap).back().totals.distanceKm;
    const auto after = rig.Watch(plugged + kPatience, [&](const std::vector<Rig::Seen>& seen) {
        return seen.back().totals.distanceKm > atPlug;
    });
    ASSERT_FALSE(after.empty()) << "the adapter was not reopened";
    EXPECT_GT(after.back().totals.distanceKm, atPlug) << "no distance after the gap";
    EXPECT_LE(gap.size(), 1u);  // at most a pass that was under way

    std::vector<Rig::Seen> all = before;
    all.insert(all.end(), gap.begin(), gap.end());
    all.insert(all.end(), after.begin(), after.end());
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_GE(all[i].totals.distanceKm, all[i - 1].totals.distanceKm) << "pass " << all[i].pass;
    // All that was counted was driven with the adapter in: before the unplug
    // or after the plug. A count across the gap adds the gap's 0.03 km.
    const double pluggedIn = unplugged + (all.back().wall - plugged);
    EXPECT_LE(all.back().totals.distanceKm, 0.02 * pluggedIn + 1e-9)
        << "gap of " << plugged - unplugged << " s";
}

TEST(Poller, VehicleThatDoesNotAnswerYetIsWaitedFor) {
    EmulatorConfig config;
    config.script.segments = {{120, 40, 40}};
    config.unableToConnectFor = 1.5;
    Rig rig(config);
    const auto seen = rig.Watch(kPatience, [](const auto&) { return true; });
    ASSERT_FALSE(seen.empty()) << "the vehicle was not waited for";
    EXPECT_GE(seen.front().wall, 1.5) << "a pass before the vehicle answered";
}

TEST(Poller, QuirkyAdapterStillDelivers) {
    EmulatorConfig config;
    config.script.segments = {{120, 50, 50}};
    config.stoppedEvery = 7;
    config.noDataEvery = 11;
    config.garbageEvery = 5;
    config.unknownEvery = 13;
    Rig rig(config);
    // Every few replies is a quirk that costs a pass, and distance needs two
    // whole samples in a row: wait for them rather than for a fixed time.
    const auto seen = rig.Watch(kPatience, [](const std::vector<Rig::Seen>& seen) {
        return seen.size() > 5 && seen.back().totals.distanceKm > 0;
    });
    ASSERT_GT(seen.size(), 5u);
    EXPECT_GT(seen.back().totals.distanceKm, 0);
    // No quirk is read as speed: never more than 50 km/h all along.
    EXPECT_LE(seen.back().totals.distanceKm, 50 / 3600.0 * seen.back().wall);
}

TEST(Poller, TroubleCodesAreReadAtStartAndAgainWhenAsked) {
    EmulatorConfig config;
    config.script.segments = {{30, 0, 0}};
    config.pids = {0x0C, 0x0D, 0x5E};  // no monitor status: only a request re-reads
    config.troubleCodes = {0x0301};
    Rig rig(config, 60s);
    // Ten passes: the one under way may have passed its read of the codes,
    // and a read nobody asked for would show.
    auto codes = [&] {
        EXPECT_TRUE(rig.WaitForPasses(10));
        return rig.latest.troubleCodes;
    };
    EXPECT_EQ(codes(), std::vector<std::uint16_t>{0x0301});
    rig.emulator.SetTroubleCodes({0x0301, 0x4123});
    EXPECT_EQ(codes(), std::vector<std::uint16_t>{0x0301});
    rig.poller.RequestTroubleCodes();
    EXPECT_EQ(codes(), (std::vector<std::uint16_t>{0x0301, 0x4123}));
}

}  // namespace
}  // namespace tb::obd
