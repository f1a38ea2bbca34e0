// SPDX-License-Identifier: GPL-3.0-or-later
#include "vehicle_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tb::sim {

namespace {

// Simulates a car with an automatic gearbox driving through a scenario in fixed time steps. Step
// picks the segment for the current time, settles whether the engine runs, then moves the speed
// and after it the gear. From the resulting motion it derives power, rpm, load and fuel rate, and
// these feed the temperatures and counters. All results live in s_, which also carries the
// previous step's values into the next one, so the order inside Step matters.
constexpr double kMassKg = 1300;
constexpr double kDragArea = 0.65;  // Cd * A, m^2
constexpr double kAirDensity = 1.2;
constexpr double kRolling = 0.012;
constexpr double kGravity = 9.81;
constexpr double kDriveline = 0.88;
constexpr double kTorqueNm = 160;
constexpr double kLitresPerKwh = 0.30;
constexpr double kWarmC = 85;

// Engine rpm per km/h in each gear of the four-speed automatic.
constexpr double kRatio[5] = {0, 68, 40, 27, 19.5};
// Up-shift and down-shift speeds, km/h, out of gear i.
constexpr double kUpAt[5] = {0, 20, 38, 62, 1e9};
// Each limit lies below the up-shift speed of the gear beneath, so the box does not hunt: it
// enters gear 3 at 38 km/h but leaves it downwards only below 30.
constexpr double kDownBelow[5] = {0, 0, 14, 30, 52};

constexpr int kSelectorP = 1;
constexpr int kSelectorD = 5;
constexpr int kOverdriveOff = 0x80;

// Moves value a fraction rate * dt of the way to target. The cap at 1 makes a large step land on
// the target instead of overshooting.
double Approach(double value, double target, double rate, double dt) {
    return value + (target - value) * std::min(1.0, rate * dt);
}

}  // namespace

VehicleModel::VehicleModel(Scenario scenario) : scenario_(std::move(scenario)) {
    s_.ambientC = s_.coolantC = s_.transmissionC = s_.intakeC = scenario_.ambientC;
}

// A segment's end is exclusive: after a 10 s segment, time 10000 already belongs to the next. Past
// the end the last segment goes on. The scenario must have at least one segment.
const Segment& VehicleModel::CurrentSegment() const {
    std::int64_t end = 0;
    for (const auto& seg : scenario_.segments) {
        end += seg.durationMs;
        if (s_.timeMs < end)
            return seg;
    }
    return scenario_.segments.back();
}

// 0 at ambient, 1 from 85 degrees up: with ambient 5 and coolant 45 it is 40 / 80 = 0.5. An
// ambient of 85 or more counts as warm, which also avoids dividing by zero.
double VehicleModel::Warmth() const {
    const double span = kWarmC - scenario_.ambientC;
    if (span <= 0)
        return 1;
    return std::clamp((s_.coolantC - scenario_.ambientC) / span, 0.0, 1.0);
}

void VehicleModel::StepSpeed(const Segment& seg, double dt) {
    const double v = s_.speedKmh / 3.6;
    const double target = s_.engineOn && seg.kind == SegmentKind::Drive ? seg.speedKmh / 3.6 : 0;
    const double dv = target - v;
    double a = 0;
    // Without this the speed would only creep towards its target. Reaching exactly 0 matters, as
    // parking, stopping the engine and the standing fuel counter all compare the speed with 0.
    if (std::abs(dv) < 0.15) {
        a = dv / dt;  // settle on the target
    } else {
        // The acceleration limit falls from 2.0 m/s^2 at rest to 0.4 at 100 km/h and stays there.
        const double aMax = std::max(0.4, 2.0 - 0.016 * s_.speedKmh);
        a = std::clamp(dv / 2.5, -2.5, aMax);
    }
    const double next = std::max(0.0, v + a * dt);
    s_.distanceM += (v + next) / 2 * dt;
    accel_ = (next - v) / dt;
    s_.speedKmh = next * 3.6;
}

void VehicleModel::StepGear(const Segment& seg) {
    const bool parked =
        (seg.kind == SegmentKind::Off || seg.kind == SegmentKind::Idle) && s_.speedKmh == 0;
    if (parked || !s_.engineOn) {
        s_.gear = 0;
        s_.selectorCode = kSelectorP;
        return;
    }
    const int top = seg.overdriveOff ? 3 : 4;
    s_.selectorCode = kSelectorD | (seg.overdriveOff ? kOverdriveOff : 0);
    if (s_.gear == 0)
        s_.gear = 1;
    while (s_.gear < top && s_.speedKmh >= kUpAt[s_.gear])
        ++s_.gear;
    // Also forces gear 4 down to 3 when a segment with overdrive off begins, whatever the speed.
    while (s_.gear > 1 && (s_.speedKmh < kDownBelow[s_.gear] || s_.gear > top))
        --s_.gear;
}

void VehicleModel::Step() {
    const Segment& seg = CurrentSegment();
    const double dt = kStepMs / 1000.0;

    const bool wasOn = s_.engineOn;
    if (seg.kind != SegmentKind::Off)
        s_.engineOn = true;
    // The speed is that of the previous step, so an Off segment reached while moving first brakes
    // the car with the engine running.
    if (seg.kind == SegmentKind::Off && s_.speedKmh == 0)
        s_.engineOn = false;
    // Only a change of state sets the ignition tail, so an Off segment before the first start
    // counts no time, and a restart cancels what is left.
    if (wasOn != s_.engineOn)
        ignitionLeftMs_ = s_.engineOn ? 0 : kIgnitionAfterStopMs;

    StepSpeed(seg, dt);
    StepGear(seg);

    const double warmth = Warmth();
    const double coldness = 1 - warmth;
    const double v = s_.speedKmh / 3.6;
    // Acceleration, air drag and rolling resistance as power at the wheels. At a steady 10 m/s
    // that is 390 + 1530 = 1920 W, or about 2182 W at the engine. Braking can make it negative,
    // and the engine power is then 0.
    const double wheelW = kMassKg * accel_ * v + 0.5 * kAirDensity * kDragArea * v * v * v +
                          kRolling * kMassKg * kGravity * v;
    const double engineW = wheelW > 0 ? wheelW / kDriveline : 0;

    if (!s_.engineOn) {
        s_.rpm = s_.loadPct = s_.fuelRateLph = 0;
        s_.lockup = false;
    } else {
        const double idle = 1150 - 400 * warmth;
        // s_.rpm is still the previous step's value here. Taking at least idle keeps the divisor
        // above zero right after a start.
        const double maxW = kTorqueNm * std::max(idle, s_.rpm) * 2 * std::numbers::pi / 60;
        const double throttle = std::clamp(engineW / maxW, 0.0, 1.0);
        s_.lockup = s_.gear >= 3 && s_.speedKmh >= 50 && std::abs(accel_) < 0.3;
        const double wheelRpm = s_.speedKmh * kRatio[s_.gear];
        // Locked, the engine follows the wheels: 60 km/h in gear 4 gives 1170 rpm. Otherwise it
        // stays at idle or above, with up to 350 rpm of slip.
        s_.rpm = s_.lockup ? wheelRpm : std::max(idle, wheelRpm) + 350 * throttle;
        const double idleLoad = 20 + 8 * coldness;
        s_.loadPct = idleLoad + (100 - idleLoad) * throttle;
        const bool overrun = wheelW < 0 && s_.gear > 0 && s_.rpm > 1100;
        // A warm idle at 750 rpm burns 0.55 l/h; a fully cold one at 1150 rpm burns about 1.14.
        s_.fuelRateLph = overrun ? 0.15
                                 : (0.55 * s_.rpm / 750 + kLitresPerKwh * engineW / 1000) *
                                       (1 + 0.35 * coldness);
    }

    // Temperatures: the fuel burnt heats the engine, the thermostat holds it
    // near 90, and everything drifts back to the ambient air.
    const double amb = scenario_.ambientC;
    const double heat = 0.085 * s_.fuelRateLph;
    const double thermostat = s_.coolantC > 90 ? 0.25 * (s_.coolantC - 90) : 0;
    s_.coolantC += dt * (heat - 0.0009 * (s_.coolantC - amb) - thermostat);
    // The target is 8 degrees under the coolant but not under ambient, or a cold start would cool
    // the gearbox below the air around it.
    s_.transmissionC +=
        dt * (s_.engineOn ? 0.006 * (std::max(s_.coolantC - 8, amb) - s_.transmissionC) +
                                0.004 * s_.loadPct / 100
                          : 0.0008 * (amb - s_.transmissionC));
    const double intakeTarget = amb + (s_.engineOn ? (s_.speedKmh < 20 ? 16 : 5) : 2);
    s_.intakeC = Approach(s_.intakeC, intakeTarget, 0.02, dt);
    s_.batteryV = s_.engineOn ? 14.4 - 0.4 * warmth : 12.4;

    // Counters.
    const double litres = s_.fuelRateLph * dt / 3600;
    s_.fuelUsedL += litres;
    if (s_.speedKmh == 0)
        s_.fuelStandingL += litres;
    const bool ignitionOnly = !s_.engineOn && ignitionLeftMs_ > 0;
    if (ignitionOnly)
        ignitionLeftMs_ -= kStepMs;
    if (s_.engineOn || ignitionOnly) {
        // The remainder under a second is kept across stops, so the seconds count total time, not
        // time since the last start.
        s_.runningMs += kStepMs;
        const std::int64_t seconds = s_.runningMs / 1000;
        if (seconds != s_.engineSeconds) {
            s_.engineSeconds = seconds;
            // The distance counter moves with the engine-time counter of a
            // running engine, so every distance reported is followed by an
            // engine-time change with the engine running.
            if (s_.engineOn)
                s_.reportedDistanceM = std::llround(s_.distanceM);
        }
    }

    smoothRate_ = Approach(smoothRate_, s_.fuelRateLph, 0.5, dt);
    smoothSpeed_ = Approach(smoothSpeed_, s_.speedKmh, 0.5, dt);
    // 6 l/h at 60 km/h gives 10 l/100 km. The floor of 3 is needed because the smoothed speed lags
    // behind when pulling away.
    s_.shortTermL100km =
        s_.speedKmh >= 3 ? std::min(99.9, smoothRate_ / std::max(smoothSpeed_, 3.0) * 100) : 0;

    // Comes last, since CurrentSegment chooses by the time at which the step begins.
    s_.timeMs += kStepMs;
}

}  // namespace tb::sim
