// SPDX-License-Identifier: GPL-3.0-or-later
// Mode 01 parameter decoders (SAE J1979 scalings), the supported-PID bitmaps
// and the two-byte trouble-code word of mode 03.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tb::obd {

// The Mode 01 PIDs the bridge reads.
enum Pid : std::uint8_t {
    kPidsSupported01 = 0x00,
    kMonitorStatus = 0x01,
    kFuelSystemStatus = 0x03,
    kEngineLoad = 0x04,
    kCoolantTemp = 0x05,
    kShortTermFuelTrim = 0x06,
    kLongTermFuelTrim = 0x07,
    kManifoldPressure = 0x0B,
    kEngineSpeed = 0x0C,
    kVehicleSpeed = 0x0D,
    kIntakeTemp = 0x0F,
    kMassAirFlow = 0x10,
    kRunTime = 0x1F,
    kPidsSupported21 = 0x20,
    kPidsSupported41 = 0x40,
    kModuleVoltage = 0x42,
    kEquivalenceRatio = 0x44,
    kEngineFuelRate = 0x5E,
};

// The PID's value in its unit (rpm, km/h, °C, %, kPa, g/s, s, V, l/h; the
// equivalence ratio as a plain ratio; the fuel system status as the bits of
// its first system) from the data bytes after "41 pid"; nothing for an
// unknown PID or too few bytes. Extra bytes are ignored.
std::optional<double> DecodePid(std::uint8_t pid, std::span<const std::uint8_t> data);

struct MonitorStatus {
    bool milOn = false;
    int troubleCodeCount = 0;
};
std::optional<MonitorStatus> DecodeMonitorStatus(std::span<const std::uint8_t> data);

// Which PIDs the vehicle answers, from the bitmaps of 0100, 0120 and 0140.
class SupportedPids {
  public:
    // base is the PID asked (0x00, 0x20, 0x40); bit 7 of the first byte is base + 1.
    void Add(std::uint8_t base, std::span<const std::uint8_t> bitmap);
    bool Has(std::uint8_t pid) const;
    bool Empty() const;

  private:
    std::uint8_t bits_[32] = {};
};

// "P0301": the system letter from the top two bits, then the four digits.
std::string TroubleCodeText(std::uint16_t word);

}  // namespace tb::obd
