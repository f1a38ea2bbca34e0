/*
 * Stateless arithmetic behind the fuel rate. ChooseFuelSource picks a source from the supported
 * PIDs, and that choice decides which conversions the poller runs: none for a direct fuel rate,
 * FuelRateFromAirFlow for an air mass, and AirFlowFromSpeedDensity feeding FuelRateFromAirFlow for
 * a manifold pressure.
 */
#include "fuel_model.h"

namespace tb::obd {

namespace {
constexpr double kGasConstant = 8.314;   // J / (mol K)
constexpr double kAirMolarMass = 28.97;  // g / mol
constexpr double kVolumetricEfficiency = 0.85;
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

FuelSource ChooseFuelSource(const SupportedPids& supported, double displacementLitres) {
    if (supported.Has(kEngineFuelRate))
        return FuelSource::kFuelRate;
    if (supported.Has(kMassAirFlow))
        return FuelSource::kMassAirFlow;
    // Displacement is a factor of the estimate, so 0, the setting's default, would make the result
    // 0 and rules this source out.
    if (supported.Has(kManifoldPressure) && displacementLitres > 0)
        return FuelSource::kSpeedDensity;
    return FuelSource::kNone;
}

double FuelRateFromAirFlow(double gramsPerSecond, FuelKind kind) {
    const FuelProperties fuel = PropertiesOf(kind);
    // 14.7 g/s of air on petrol burns 1 g/s of fuel, which is 3600 g/h and, at 745 g/l, about 4.83
    // l/h.
    return gramsPerSecond / fuel.airFuelRatio * 3600.0 / fuel.densityGramsPerLitre;
}

double AirFlowFromSpeedDensity(double manifoldKpa, double intakeCelsius, double rpm,
                               double displacementLitres) {
    // kPa times litres is joules: n = p V / (R T) moles per intake stroke,
    // one intake every second revolution.
    const double kelvin = intakeCelsius + 273.15;
    // 100 kPa, 2 l and 25 °C give 170 J over 2479 J/mol, 0.0686 mol; at 3000 rpm, 25 cycles a
    // second, that is about 49.7 g/s.
    const double molesPerCycle =
        manifoldKpa * displacementLitres * kVolumetricEfficiency / (kGasConstant * kelvin);
    return molesPerCycle * rpm / 120.0 * kAirMolarMass;
}

}  // namespace tb::obd
