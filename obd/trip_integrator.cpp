// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip_integrator.h"

namespace tb::obd {

// Adds the step from the stored sample to this one to each counter whose value both samples carry,
// then keeps this sample as the start of the next step.
void TripIntegrator::Add(const FastSample& sample) {
    if (last_) {
        const double dt = sample.seconds - last_->seconds;
        if (dt > 0 && dt <= maxStep_) {
            // Trapezoids: exact for speeds that change steadily between samples.
            const bool speeds = last_->speedKmh && sample.speedKmh;
            if (speeds)
                totals_.distanceKm += (*last_->speedKmh + *sample.speedKmh) / 2 * dt / 3600.0;
            if (last_->rpm && sample.rpm) {
                // A step with one running end counts half: 0 then 800 rpm over 1 s adds 0.5 s.
                const int running = (*last_->rpm > 0) + (*sample.rpm > 0);
                totals_.engineSeconds += dt * running / 2;
            }
            if (last_->fuelRateLph && sample.fuelRateLph) {
                const double litres = (*last_->fuelRateLph + *sample.fuelRateLph) / 2 * dt / 3600.0;
                totals_.fuelLitres += litres;
                if (speeds && *last_->speedKmh == 0 && *sample.speedKmh == 0)
                    totals_.standingFuelLitres += litres;
            }
        }
    }
    // Stored even after a step that was too long, so counting resumes from here.
    last_ = sample;
}

}  // namespace tb::obd
