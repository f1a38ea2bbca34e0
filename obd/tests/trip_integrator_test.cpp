// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "fuel_model.h"
#include "trip_integrator.h"

namespace tb::obd {
namespace {

// Feeds one sample a second from t0 on: speed km/h, rpm, fuel rate l/h.
void Drive(TripIntegrator& trip, double t0, int seconds, double speed, double rpm, double rate) {
    for (int i = 0; i <= seconds; ++i)
        trip.Add({t0 + i, speed, rpm, rate});
}

TEST(TripIntegrator, DistanceEngineTimeAndFuelFromSteadyDriving) {
    TripIntegrator trip;
    Drive(trip, 100, 60, 72.0, 2000, 6.0);  // one minute at 72 km/h, 6 l/h
    EXPECT_NEAR(trip.Totals().distanceKm, 1.2, 1e-12);
    EXPECT_NEAR(trip.Totals().engineSeconds, 60, 1e-12);
    EXPECT_NEAR(trip.Totals().fuelLitres, 0.1, 1e-12);
    EXPECT_EQ(trip.Totals().standingFuelLitres, 0);
}

TEST(TripIntegrator, RampIsIntegratedExactly) {
    TripIntegrator trip;
    for (int i = 0; i <= 36; ++i)
        trip.Add({double(i), i * 2.5, 1500, 3.0});  // 0 -> 90 km/h
    EXPECT_NEAR(trip.Totals().distanceKm, 45.0 * 36 / 3600, 1e-12);
}

TEST(TripIntegrator, StandingFuelOnlyWhileStanding) {
    TripIntegrator trip;
    Drive(trip, 0, 36, 0, 800, 1.0);     // 36 s idling: 0.01 l
    Drive(trip, 37, 36, 50, 1800, 5.0);  // then driving (37 s incl. the step from idle)
    EXPECT_NEAR(trip.Totals().standingFuelLitres, 0.01, 1e-12);
    EXPECT_GT(trip.Totals().fuelLitres, 0.05);
}

TEST(TripIntegrator, EngineTimeCountsOnlyRunningEngine) {
    TripIntegrator trip;
    Drive(trip, 0, 10, 0, 0, 0);  // ignition on, engine off
    EXPECT_EQ(trip.Totals().engineSeconds, 0);
    Drive(trip, 11, 10, 0, 800, 0.8);
    EXPECT_NEAR(trip.Totals().engineSeconds, 10.5, 1e-12);  // half of the start-up step
}

TEST(TripIntegrator, GapIsNotIntegratedAndCountersResumeWhereTheyStood) {
    TripIntegrator trip;
    Drive(trip, 0, 10, 36, 1500, 3.0);
    const TripTotals before = trip.Totals();
    trip.Break();
    Drive(trip, 40, 10, 36, 1500, 3.0);  // 30 s later
    EXPECT_NEAR(trip.Totals().distanceKm, 2 * before.distanceKm, 1e-12);
    EXPECT_NEAR(trip.Totals().engineSeconds, 20, 1e-12);
    EXPECT_NEAR(trip.Totals().fuelLitres, 2 * before.fuelLitres, 1e-12);
}

TEST(TripIntegrator, StalledPollingIsAGapToo) {
    TripIntegrator trip;
    trip.Add({0, 100, 3000, 8.0});
    trip.Add({TripIntegrator::kMaxStepSeconds + 0.5, 100, 3000, 8.0});
    trip.Add({0, 100, 3000, 8.0});  // the clock never runs back: ignored
    EXPECT_EQ(trip.Totals().distanceKm, 0);
    EXPECT_EQ(trip.Totals().engineSeconds, 0);
}

// Each counter needs its own value in both samples of a step.
TEST(TripIntegrator, MissingValueStopsOnlyItsOwnCounter) {
    TripIntegrator trip;
    trip.Add({0, std::nullopt, 2000, 3.6});
    trip.Add({1, std::nullopt, 2000, 3.6});  // a vehicle without a speed
    EXPECT_EQ(trip.Totals().distanceKm, 0);
    EXPECT_NEAR(trip.Totals().engineSeconds, 1, 1e-12);
    EXPECT_NEAR(trip.Totals().fuelLitres, 0.001, 1e-12);
    EXPECT_EQ(trip.Totals().standingFuelLitres, 0);  // standing is not known
    trip.Add({2, 36, std::nullopt, 3.6});  // engine speed unanswered
    trip.Add({3, 36, 2000, 3.6});
    EXPECT_NEAR(trip.Totals().distanceKm, 0.01, 1e-12);
    EXPECT_NEAR(trip.Totals().engineSeconds, 1, 1e-12);
    EXPECT_NEAR(trip.Totals().fuelLitres, 0.003, 1e-12);
}

TEST(TripIntegrator, MissingFuelRateLeavesFuelAlone) {
    TripIntegrator trip;
    trip.Add({0, 50, 2000, std::nullopt});
    trip.Add({1, 50, 2000, 4.0});
    trip.Add({2, 50, 2000, 4.0});
    EXPECT_NEAR(trip.Totals().fuelLitres, 4.0 / 3600, 1e-12);
    EXPECT_NEAR(trip.Totals().distanceKm, 100.0 / 3600, 1e-12);
}

TEST(FuelModel, SourcePreferenceFollowsWhatTheVehicleHas) {
    const auto with = [](std::initializer_list<std::uint8_t> pids) {
        SupportedPids s;
        std::uint8_t bits[3][4] = {};
        for (std::uint8_t p : pids)
            bits[(p - 1) / 32][((p - 1) % 32) / 8] |= 0x80 >> ((p - 1) % 8);
        for (int i = 0; i < 3; ++i)
            s.Add(std::uint8_t(i * 32), bits[i]);
        return s;
    };
    EXPECT_EQ(ChooseFuelSource(with({0x5E, 0x10, 0x0B}), 1.6), FuelSource::kFuelRate);
    EXPECT_EQ(ChooseFuelSource(with({0x10, 0x0B}), 1.6), FuelSource::kMassAirFlow);
    EXPECT_EQ(ChooseFuelSource(with({0x0B, 0x0F}), 1.6), FuelSource::kSpeedDensity);
    EXPECT_EQ(ChooseFuelSource(with({0x0B, 0x0F}), 0), FuelSource::kNone);
    EXPECT_EQ(ChooseFuelSource(with({0x0C, 0x0D}), 2.0), FuelSource::kNone);
}

TEST(FuelModel, AirMassBurntAtTheStoichiometricRatio) {
    // 10 g/s of air: petrol 14.7:1 at 745 g/l, diesel 14.5:1 at 832 g/l.
    EXPECT_NEAR(FuelRateFromAirFlow(10, FuelKind::kPetrol), 10 / 14.7 * 3600 / 745, 1e-12);
    EXPECT_NEAR(FuelRateFromAirFlow(10, FuelKind::kDiesel), 10 / 14.5 * 3600 / 832, 1e-12);
    EXPECT_LT(FuelRateFromAirFlow(10, FuelKind::kDiesel),
              FuelRateFromAirFlow(10, FuelKind::kPetrol));
}

TEST(FuelModel, SpeedDensityGivesPlausibleAirFlow) {
    // A 1.6 l engine idling (30 kPa, 800 rpm) draws a few g/s; at full
    // throttle (100 kPa, 6000 rpm) some 80-100 g/s.
    const double idle = AirFlowFromSpeedDensity(30, 25, 800, 1.6);
    const double full = AirFlowFromSpeedDensity(100, 25, 6000, 1.6);
    EXPECT_GT(idle, 1.5);
    EXPECT_LT(idle, 4.0);
    EXPECT_GT(full, 70);
    EXPECT_LT(full, 110);
    // Air flow scales with pressure and speed, falls with temperature.
    EXPECT_NEAR(AirFlowFromSpeedDensity(60, 25, 800, 1.6), 2 * idle, 1e-9);
    EXPECT_LT(AirFlowFromSpeedDensity(30, 60, 800, 1.6), idle);
    // The volumetric efficiency scales it; 0.85 unless given.
    EXPECT_NEAR(AirFlowFromSpeedDensity(30, 25, 800, 1.6, 0.85), idle, 1e-12);
    EXPECT_NEAR(AirFlowFromSpeedDensity(30, 25, 800, 1.6, 0.425), idle / 2, 1e-12);
}

// The engine's own corrections of the air-mass estimate, one at a time and
// together: fuel = air x ratio / AFR x (1 + trims / 100), none in a fuel cut.
TEST(FuelModel, EngineCorrectionsOfTheAirMassEstimate) {
    const double plain = FuelRateFromAirFlow(10, FuelKind::kPetrol);
    const std::optional<double> none;
    struct Case {
        const char* name;
        std::optional<double> shortTrim, longTrim, ratio;
        bool cut;
        double factor;
    };
    const Case cases[] = {
        {"none given", none, none, none, false, 1.0},
        {"short trim", -3.9, none, none, false, 0.961},
        {"long trim", none, 5, none, false, 1.05},
        {"both trims add", 2, -6, none, false, 0.96},
        {"rich command", none, none, 1.15, false, 1.15},
        {"ratio 0 is not given", none, none, 0, false, 1.0},
        {"all", 1, 2, 1.1, false, 1.1 * 1.03},
        {"fuel cut", 1, none, 1.1, true, 0},
    };
    for (const Case& c : cases) {
        FuelCorrections corrections;
        corrections.shortTrimPercent = c.shortTrim;
        corrections.longTrimPercent = c.longTrim;
        corrections.equivalenceRatio = c.ratio;
        EXPECT_NEAR(CorrectedFuelRate(10, FuelKind::kPetrol, corrections, c.cut),
                    plain * c.factor, 1e-12)
            << c.name;
    }
}

// Open loop "for load or fuel cut" is a cut only when the engine is not
// under load; closed loop never is.
TEST(FuelModel, FuelCutIsTheOpenLoopOfACoastingEngine) {
    struct Case {
        std::optional<double> status, load, manifold;
        bool cut;
    };
    const Case cases[] = {
        {0x04, 8, 25, true},
        {0x04, 8, std::nullopt, true},
        {0x04, std::nullopt, 25, true},                    // no load: the pressure tells
        {0x04, 90, 98, false},                             // enrichment at full load
        {0x04, std::nullopt, 98, false},                   //
        {0x04, std::nullopt, std::nullopt, false},         // nothing to tell it by
        {0x02, 8, 25, false},                              // closed loop
        {0x01, 8, 25, false},                              // open loop, cold
        {std::nullopt, 8, 25, false},                      // no status
    };
    for (const Case& c : cases) {
        FuelCorrections corrections;
        corrections.fuelSystemStatus = c.status;
        EXPECT_EQ(FuelCut(corrections, c.load, c.manifold), c.cut)
            << c.status.value_or(-1) << " " << c.load.value_or(-1) << " "
            << c.manifold.value_or(-1);
    }
}

}  // namespace
}  // namespace tb::obd
