// SPDX-License-Identifier: GPL-3.0-or-later
// The counters the bridge integrates from the fast samples: distance from
// speed, engine time from engine speed, fuel (and fuel while standing) from
// the fuel rate. Each counter integrates only between two consecutive
// samples that both have its value, so a vehicle without a speed still counts
// engine time. Nothing is integrated across a gap: after Break() (the
// adapter lost, the vehicle not answering), a sample without the value, or a
// sample too long after the last one, the counter resumes from where it stood.
#pragma once

#include <optional>

namespace tb::obd {

struct FastSample {
    double seconds = 0;  // on a steady clock
    std::optional<double> speedKmh;
    std::optional<double> rpm;
    std::optional<double> fuelRateLph;
};

struct TripTotals {
    double distanceKm = 0;
    double engineSeconds = 0;
    double fuelLitres = 0;
    double standingFuelLitres = 0;
};

class TripIntegrator {
  public:
    // Longest step integrated; a longer one is a gap.
    static constexpr double kMaxStepSeconds = 5.0;

    explicit TripIntegrator(double maxStepSeconds = kMaxStepSeconds) : maxStep_(maxStepSeconds) {}
    void Add(const FastSample& sample);
    void Break() { last_.reset(); }
    const TripTotals& Totals() const { return totals_; }

  private:
    double maxStep_;
    std::optional<FastSample> last_;
    TripTotals totals_;
};

}  // namespace tb::obd
