// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuel_model.h"

namespace tb::obd {

namespace {
// Estimates fuel use in litres per hour from the values a vehicle reports. ChooseFuelSource picks
// the input, AirFlowFromSpeedDensity derives an air flow where none is measured, and
// CorrectedFuelRate turns air into fuel, or into zero when FuelCut found the injection off. The
// functions keep no state; the caller passes results from one to the next.
constexpr double kGasConstant = 8.314;   // J / (mol K)
constexpr double kAirMolarMass = 28.97;  // g / mol
}  // namespace

FuelProperties PropertiesOf(FuelKind kind) {
    return kind == FuelKind::kDiesel ? FuelProperties{14.5, 832.0} : FuelProperties{14.7, 745.0};
}

std::string_view FuelSourceName(FuelSource source) {
    switch (source) {
        case FuelSource::kFuelRate:
            return "engine fuel rate (PID 5E)";
        case FuelSource::kMassAirFlow:
            return "air mass flow (PID 10)";
        case FuelSource::kSpeedDensity:
            return "manifold pressure (PIDs 0B, 0F, 0C)";
        case FuelSource::kNone:
            break;
    }
    return "none";
}

// The order is a preference: a reported fuel rate needs no estimate, while the manifold pressure
// also needs the engine's displacement, so 0 litres rules it out.
FuelSource ChooseFuelSource(const SupportedPids& supported, double displacementLitres) {
    if (supported.Has(kEngineFuelRate))
        return FuelSource::kFuelRate;
    if (supported.Has(kMassAirFlow))
        return FuelSource::kMassAirFlow;
    if (supported.Has(kManifoldPressure) && displacementLitres > 0)
        return FuelSource::kSpeedDensity;
    return FuelSource::kNone;
}

bool FuelCut(const FuelCorrections& corrections, std::optional<double> loadPercent,
             std::optional<double> manifoldKpa) {
    if (!corrections.fuelSystemStatus ||
        !(int(*corrections.fuelSystemStatus) & kOpenLoopForDriving))
        return false;
    // Load decides alone when present; manifold pressure is consulted only without it.
    if (loadPercent)
        return *loadPercent < kFuelCutBelowLoadPercent;
    if (manifoldKpa)
        return *manifoldKpa < kFuelCutBelowManifoldKpa;
    return false;
}

double FuelRateFromAirFlow(double gramsPerSecond, FuelKind kind) {
    const FuelProperties fuel = PropertiesOf(kind);
    // Grams of air become grams of fuel, then an hour's worth, then litres: 10 g/s at 14.7 and 745
    // g/l gives about 3.29 l/h.
    return gramsPerSecond / fuel.airFuelRatio * 3600.0 / fuel.densityGramsPerLitre;
}

double CorrectedFuelRate(double gramsPerSecond, FuelKind kind, const FuelCorrections& corrections,
                         bool fuelCut) {
    if (fuelCut)
        return 0;
    // A missing, zero or negative ratio counts as 1.0, which leaves the rate unchanged.
    const double ratio = corrections.equivalenceRatio.value_or(0) > 0
                             ? *corrections.equivalenceRatio
                             : 1.0;
    const double trims =
        corrections.shortTrimPercent.value_or(0) + corrections.longTrimPercent.value_or(0);
    // The trims are added, not multiplied: +5 and -2 percent give a factor of 1.03.
    return FuelRateFromAirFlow(gramsPerSecond, kind) * ratio * (1 + trims / 100);
}

double AirFlowFromSpeedDensity(double manifoldKpa, double intakeCelsius, double rpm,
                               double displacementLitres, double volumetricEfficiency) {
    // kPa times litres is joules: n = p V / (R T) moles per intake stroke,
    // one intake every second revolution.
    const double kelvin = intakeCelsius + 273.15;
    const double molesPerCycle =
        manifoldKpa * displacementLitres * volumetricEfficiency / (kGasConstant * kelvin);
    // Dividing by 120 turns revolutions per minute into intakes per second. At 100 kPa, 20 °C, 2
    // litres, efficiency 0.8 and 3000 rpm, 0.0656 mol times 25 times 28.97 gives about 47.5 g/s.
    return molesPerCycle * rpm / 120.0 * kAirMolarMass;
}

}  // namespace tb::obd
