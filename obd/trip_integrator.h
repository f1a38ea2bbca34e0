// The counters the bridge integrates from the fast samples: distance from
// speed, engine time from engine speed, fuel (and fuel while standing) from
// the fuel rate. Nothing is integrated across a gap: after Break() (the
// adapter lost, the vehicle not answering) or a sample too long after the
// last one, the counters resume from where they stood.
#pragma once

#include <optional>

namespace tb::obd {

struct FastSample {
    double seconds = 0;  // on a steady clock
    double speedKmh = 0;
    double rpm = 0;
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

    void Add(const FastSample& sample);
    void Break() { last_.reset(); }
    const TripTotals& Totals() const { return totals_; }

  private:
    std::optional<FastSample> last_;
    TripTotals totals_;
};

}  // namespace tb::obd
