// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated vehicle: follows a scenario's segments in steps of 250 ms of
// drive time and keeps speed, engine speed, gear, load, temperatures, fuel
// rate and the counters mutually consistent. Deterministic: the same
// scenario gives the same states whatever the time scale.
#pragma once

#include <cstdint>

#include "scenario.h"

namespace tb::sim {

struct VehicleState {
    std::int64_t timeMs = 0;  // drive time
    double ambientC = 0;
    bool engineOn = false;
    double speedKmh = 0;
    double rpm = 0;
    int gear = 0;  // 0 while the selector is in P
    bool lockup = false;
    int selectorCode = 1;  // index of the selector position; 0x80 when overdrive is off
    double loadPct = 0;
    double coolantC = 0;
    double transmissionC = 0;
    double intakeC = 0;
    double batteryV = 12.4;
    double fuelRateLph = 0;
    double shortTermL100km = 0;

    // Counters as the vehicle reports them.
    double distanceM = 0;                // exact travel
    std::int64_t reportedDistanceM = 0;  // taken at each engine-second of a running engine
    // What the engine-time counter has counted: the running engine, and the
    // moment after a stop while the ignition is still on.
    std::int64_t runningMs = 0;
    std::int64_t engineSeconds = 0;
    double fuelUsedL = 0;
    double fuelStandingL = 0;  // of fuelUsedL, burnt while standing
};

class VehicleModel {
  public:
    static constexpr std::int64_t kStepMs = 250;
    // After the engine stops, the ignition stays on this long: the engine
    // speed reads 0 while the engine-time counter still ticks, as a real
    // server shows it.
    static constexpr std::int64_t kIgnitionAfterStopMs = 3000;

    explicit VehicleModel(Scenario scenario);

    const VehicleState& State() const { return s_; }
    const Scenario& GetScenario() const { return scenario_; }
    // The drive is over; further steps hold the last segment.
    bool Finished() const { return s_.timeMs >= scenario_.DurationMs(); }
    const Segment& CurrentSegment() const;

    void Step();

  private:
    void StepSpeed(const Segment& seg, double dt);
    void StepGear(const Segment& seg);
    double Warmth() const;

    Scenario scenario_;
    VehicleState s_;
    double smoothRate_ = 0;
    double smoothSpeed_ = 0;
    double accel_ = 0;
    std::int64_t ignitionLeftMs_ = 0;  // of the ignition after a stop
};

}  // namespace tb::sim
