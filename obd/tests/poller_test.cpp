#include <gtest/gtest.h>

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
    // Watches the published passes until the vehicle clock reaches `until`.
    std::vector<Seen> Watch(double until) {
        std::vector<Seen> seen;
        std::uint64_t last = 0;
        while (emulator.Elapsed() < until) {
            if (auto p = poller.TakeNewer(last)) {
                last = p->pass;
                seen.push_back({emulator.Elapsed(), p->pass, p->readings.totals});
            }
            std::this_thread::sleep_for(10ms);
        }
        return seen;
    }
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
    // The emulated fuel rate is 0.8 + 0.06 * speed l/h while the engine runs.
    const double litres = (0.8 * (seen.back().wall - seen.front().wall) + 0.06 * km * 3600) / 3600;
    EXPECT_NEAR(t.fuelLitres, litres, 0.05 * litres);
    EXPECT_GT(t.standingFuelLitres, 0);
    EXPECT_LT(t.standingFuelLitres, t.fuelLitres);
    EXPECT_NEAR(t.engineSeconds, seen.back().wall - seen.front().wall, 0.3);
}

TEST(Poller, UnpluggedAdapterIsReopenedAndTheGapIsNotCounted) {
    EmulatorConfig config;
    config.script.segments = {{30, 72, 72}};  // 0.02 km a second
    Rig rig(config);
    auto before = rig.Watch(2.0);
    ASSERT_FALSE(before.empty());
    rig.emulator.Unplug();
    const auto gap = rig.Watch(3.5);
    rig.emulator.Plug();
    const auto after = rig.Watch(6.0);
    ASSERT_FALSE(after.empty()) << "the adapter was not reopened";
    EXPECT_LE(gap.size(), 1u);  // at most a pass that was under way

    std::vector<Rig::Seen> all = before;
    all.insert(all.end(), gap.begin(), gap.end());
    all.insert(all.end(), after.begin(), after.end());
    for (std::size_t i = 1; i < all.size(); ++i) {
        const double step = all[i].totals.distanceKm - all[i - 1].totals.distanceKm;
        EXPECT_GE(step, 0) << i;
        // No jump: a step never holds more than the time between two samples
        // that both lie on one side of the gap.
        EXPECT_LE(step, 0.02 * 0.5) << "jump at pass " << all[i].pass;
    }
    // 6 s of driving less the 1.5 s gap and the time to reopen.
    EXPECT_LT(all.back().totals.distanceKm, 0.02 * 4.6);
    EXPECT_GT(all.back().totals.distanceKm, 0.02 * 2.5);
}

TEST(Poller, VehicleThatDoesNotAnswerYetIsWaitedFor) {
    EmulatorConfig config;
    config.script.segments = {{30, 40, 40}};
    config.unableToConnectFor = 1.5;
    Rig rig(config);
    const auto early = rig.Watch(1.4);
    EXPECT_TRUE(early.empty());
    const auto later = rig.Watch(4.0);
    EXPECT_FALSE(later.empty());
}

TEST(Poller, QuirkyAdapterStillDelivers) {
    EmulatorConfig config;
    config.script.segments = {{30, 50, 50}};
    config.stoppedEvery = 7;
    config.noDataEvery = 11;
    config.garbageEvery = 5;
    config.unknownEvery = 13;
    Rig rig(config);
    // Long enough for a loaded machine: every few replies is a quirk that costs a pass.
    const auto seen = rig.Watch(6.0);
    ASSERT_GT(seen.size(), 5u);
    EXPECT_GT(seen.back().totals.distanceKm, 0);
}

TEST(Poller, TroubleCodesAreReadAtStartAndAgainWhenAsked) {
    EmulatorConfig config;
    config.script.segments = {{30, 0, 0}};
    config.pids = {0x0C, 0x0D, 0x5E};  // no monitor status: only a request re-reads
    config.troubleCodes = {0x0301};
    Rig rig(config, 60s);
    auto codes = [&] {
        rig.Watch(rig.emulator.Elapsed() + 0.5);
        return rig.poller.TakeNewer(0)->readings.troubleCodes;
    };
    EXPECT_EQ(codes(), std::vector<std::uint16_t>{0x0301});
    rig.emulator.SetTroubleCodes({0x0301, 0x4123});
    EXPECT_EQ(codes(), std::vector<std::uint16_t>{0x0301});
    rig.poller.RequestTroubleCodes();
    EXPECT_EQ(codes(), (std::vector<std::uint16_t>{0x0301, 0x4123}));
}

}  // namespace
}  // namespace tb::obd
