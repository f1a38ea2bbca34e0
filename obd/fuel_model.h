// Fuel rate in litres per hour from what the vehicle offers: the engine fuel
// rate itself, else the air mass flow burnt at the stoichiometric ratio,
// else the air mass worked out from manifold pressure, intake temperature,
// engine speed and displacement (speed-density).
#pragma once

#include <optional>
#include <string_view>

#include "pid_decoders.h"

namespace tb::obd {

enum class FuelKind { kPetrol, kDiesel };

struct FuelProperties {
    double airFuelRatio;  // kg of air per kg of fuel
    double densityGramsPerLitre;
};
FuelProperties PropertiesOf(FuelKind kind);

enum class FuelSource { kFuelRate, kMassAirFlow, kSpeedDensity, kNone };
std::string_view FuelSourceName(FuelSource source);

// The best source the vehicle's PIDs allow; speed-density needs a displacement.
FuelSource ChooseFuelSource(const SupportedPids& supported, double displacementLitres);

// l/h from an air mass flow in g/s.
double FuelRateFromAirFlow(double gramsPerSecond, FuelKind kind);

// g/s of air a four-stroke engine draws: manifold pressure in kPa, intake
// air in °C, engine speed in rpm, displacement in litres.
double AirFlowFromSpeedDensity(double manifoldKpa, double intakeCelsius, double rpm,
                               double displacementLitres);

}  // namespace tb::obd
