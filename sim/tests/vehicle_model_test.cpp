// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "scenario.h"
#include "vehicle_model.h"

namespace tb::sim {
namespace {

// Runs the whole drive and checks, step by step, what a dashboard relies on:
// the counters only go up, the distance counter moves only with the
// engine-time counter of a running engine, and a moving car has its engine
// running. After a stop the ignition stays on for a moment: the engine-time
// counter still ticks with the engine speed at 0.
TEST(VehicleModel, MixedDriveKeepsTheCountersConsistent) {
    VehicleModel model(LoadScenario("mixed"));
    VehicleState prev = model.State();
    double integratedM = 0, integratedL = 0;
    double maxSpeed = 0, maxCoolant = 0;
    bool stoppedEngine = false, restarted = false, overdriveOffSeen = false;
    std::int64_t stoppedAt = -1, firstStoppedTick = -1;
    int stoppedTicks = 0;
    while (!model.Finished()) {
        const bool wasOn = prev.engineOn;
        model.Step();
        const VehicleState& s = model.State();
        SCOPED_TRACE(s.timeMs);
        ASSERT_EQ(s.timeMs, prev.timeMs + VehicleModel::kStepMs);
        ASSERT_GE(s.distanceM, prev.distanceM);
        ASSERT_GE(s.reportedDistanceM, prev.reportedDistanceM);
        ASSERT_GE(s.fuelUsedL, prev.fuelUsedL);
        ASSERT_GE(s.fuelStandingL, prev.fuelStandingL);
        ASSERT_LE(s.fuelStandingL, s.fuelUsedL + 1e-12);
        ASSERT_EQ(s.engineSeconds, s.runningMs / 1000);
        if (s.reportedDistanceM != prev.reportedDistanceM) {
            ASSERT_NE(s.engineSeconds, prev.engineSeconds);
            ASSERT_TRUE(s.engineOn);
        }
        if (wasOn && !s.engineOn) {
            stoppedAt = s.timeMs;
        }
        if (s.speedKmh > 0) {
            ASSERT_TRUE(s.engineOn);
        }
        if (!s.engineOn) {
            ASSERT_EQ(s.rpm, 0);
            ASSERT_EQ(s.fuelRateLph, 0);
            ASSERT_EQ(s.selectorCode, 1);  // P
            if (s.engineSeconds != prev.engineSeconds) {
                ASSERT_GE(stoppedAt, 0);
                ASSERT_LE(s.timeMs - stoppedAt, VehicleModel::kIgnitionAfterStopMs);
                ++stoppedTicks;
                if (firstStoppedTick < 0) {
                    firstStoppedTick = s.timeMs;
                }
            }
        } else {
            ASSERT_GT(s.rpm, 600);
            ASSERT_GT(s.fuelRateLph, 0);
        }
        if (s.selectorCode & 0x80) {
            overdriveOffSeen = true;
            ASSERT_LE(s.gear, 3);
        }
        ASSERT_GE(s.loadPct, 0);
        ASSERT_LE(s.loadPct, 100);
        stoppedEngine |= wasOn && !s.engineOn;
        restarted |= stoppedEngine && !wasOn && s.engineOn;
        integratedM += (prev.speedKmh + s.speedKmh) / 2 / 3.6 * 0.25;
        integratedL += s.fuelRateLph * 0.25 / 3600;
        maxSpeed = std::max(maxSpeed, s.speedKmh);
        maxCoolant = std::max(maxCoolant, s.coolantC);
        prev = s;
    }
    EXPECT_NEAR(prev.distanceM, integratedM, 1e-6);
    EXPECT_NEAR(prev.fuelUsedL, integratedL, 1e-9);
    EXPECT_TRUE(stoppedEngine && restarted);
    // Every stop ticks a few times; the first comes within the first minute,
    // so a short headless run sees it too.
    EXPECT_GE(stoppedTicks, 6);
    EXPECT_GT(firstStoppedTick, 0);
    EXPECT_LT(firstStoppedTick, 60 * 1000);
    EXPECT_TRUE(overdriveOffSeen);
    EXPECT_GE(maxSpeed, 100);
    EXPECT_GT(maxCoolant, 85);
    EXPECT_LT(maxCoolant, 100);
    // Plausible overall consumption, l/100 km.
    const double per100 = prev.fuelUsedL / (prev.distanceM / 1000) * 100;
    EXPECT_GT(per100, 4);
    EXPECT_LT(per100, 12);
}

// The main job and the end-to-end runs rely on it: every built-in drive
// stops its engine with the car standing, so the counter ticks at engine
// speed 0.
TEST(VehicleModel, EveryBuiltinDriveTicksWithTheEngineStopped) {
    for (const std::string_view name : BuiltinScenarioNames()) {
        SCOPED_TRACE(name);
        VehicleModel model(LoadScenario(std::string(name)));
        int ticks = 0;
        std::int64_t seconds = 0;
        while (!model.Finished()) {
            model.Step();
            const VehicleState& s = model.State();
            if (s.engineSeconds != seconds && s.rpm == 0) {
                ++ticks;
                EXPECT_EQ(s.speedKmh, 0);
            }
            seconds = s.engineSeconds;
        }
        EXPECT_GE(ticks, 3);
    }
}

TEST(VehicleModel, ColdStartWarmsUpAndIdleSpeedFalls) {
    VehicleModel model(ParseScenario("ambient 5\nidle 5\ndrive 400 60\nidle 5\n"));
    EXPECT_DOUBLE_EQ(model.State().coolantC, 5);
    model.Step();
    const double coldIdle = model.State().rpm;
    const double coldRate = model.State().fuelRateLph;
    while (!model.Finished())
        model.Step();
    const VehicleState& warm = model.State();
    EXPECT_GT(warm.coolantC, 80);
    EXPECT_GT(warm.transmissionC, 40);
    EXPECT_LT(warm.rpm, coldIdle - 200);
    EXPECT_LT(warm.fuelRateLph, coldRate);
}

TEST(VehicleModel, EngineOffWaitsForTheCarToStand) {
    VehicleModel model(ParseScenario("drive 30 60\noff 20\n"));
    while (model.State().timeMs < 30000)
        model.Step();
    ASSERT_GT(model.State().speedKmh, 50);
    model.Step();
    EXPECT_TRUE(model.State().engineOn);
    while (!model.Finished())
        model.Step();
    EXPECT_FALSE(model.State().engineOn);
    EXPECT_EQ(model.State().speedKmh, 0);
}

// The counter counts the running engine and the few seconds the ignition
// stays on after a stop, but not the time before the first start.
TEST(VehicleModel, EngineTimeCountsTheRunningEngineAndTheIgnitionAfterAStop) {
    const struct {
        const char* drive;
        std::int64_t seconds;
    } cases[] = {
        {"idle 10\noff 5\nidle 3\n", 10 + 3 + 3},
        {"off 5\nidle 3\n", 3},
        {"idle 2\noff 1\nidle 2\n", 5},  // restarted before the ignition tail ran out
        {"idle 4\noff 10\nidle 4\noff 10\n", 4 + 3 + 4 + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drive);
        VehicleModel model(ParseScenario(c.drive));
        while (!model.Finished()) {
            model.Step();
            if (!model.State().engineOn) {
                ASSERT_EQ(model.State().rpm, 0);
            }
        }
        EXPECT_EQ(model.State().engineSeconds, c.seconds);
    }
}

}  // namespace
}  // namespace tb::sim
