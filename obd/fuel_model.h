// SPDX-License-Identifier: GPL-3.0-or-later
// Fuel rate in litres per hour from what the vehicle offers: the engine fuel
// rate itself, else the air mass flow, else the air mass worked out from
// manifold pressure, intake temperature, engine speed and displacement
// (speed-density). Air is turned into fuel with the engine's own corrections
// where the vehicle gives them: the commanded equivalence ratio, the fuel
// trims, and no fuel at all while the fuel is cut on overrun.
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

// The volumetric efficiency of the speed-density estimate unless --ve is given.
inline constexpr double kDefaultVolumetricEfficiency = 0.85;

// What the engine tells of its fuelling, the latest of each read; nothing
// where the vehicle does not give it.
struct FuelCorrections {
    std::optional<double> shortTrimPercent;  // PID 06
    std::optional<double> longTrimPercent;   // PID 07
    std::optional<double> equivalenceRatio;  // PID 44, fuel to air against stoichiometric
    std::optional<double> fuelSystemStatus;  // PID 03, the first system's bits
};

// The fuel system status bit of an open loop "for engine load or fuel cut
// on deceleration"; below these an engine in it is coasting, its fuel cut.
inline constexpr int kOpenLoopForDriving = 0x04;
inline constexpr double kFuelCutBelowLoadPercent = 50;
inline constexpr double kFuelCutBelowManifoldKpa = 50;

// Whether the fuel is cut: the status bit, with the engine load (PID 04)
// below its bound, or without a load the manifold pressure below its bound;
// with neither the status alone cannot tell a cut from full load: no cut.
bool FuelCut(const FuelCorrections& corrections, std::optional<double> loadPercent,
             std::optional<double> manifoldKpa);

// l/h from an air mass flow in g/s burnt at the stoichiometric ratio.
double FuelRateFromAirFlow(double gramsPerSecond, FuelKind kind);

// l/h from an air mass flow in g/s with the engine's corrections: times the
// commanded equivalence ratio (1 where not given, or given as 0) and times
// 1 + (short + long trim) / 100; 0 during a fuel cut.
double CorrectedFuelRate(double gramsPerSecond, FuelKind kind, const FuelCorrections& corrections,
                         bool fuelCut);

// g/s of air a four-stroke engine draws: manifold pressure in kPa, intake
// air in °C, engine speed in rpm, displacement in litres, at the volumetric
// efficiency given.
double AirFlowFromSpeedDensity(double manifoldKpa, double intakeCelsius, double rpm,
                               double displacementLitres,
                               double volumetricEfficiency = kDefaultVolumetricEfficiency);

}  // namespace tb::obd
