// SPDX-License-Identifier: GPL-3.0-or-later
#include "pid_decoders.h"

#include <array>

namespace tb::obd {

namespace {

// How one PID is read: the data bytes it needs, and the function that turns them into its unit.
// For a one-byte PID, b is passed as 0.
struct Scaling {
    std::uint8_t pid;
    std::size_t bytes;
    double (*value)(unsigned a, unsigned b);
};

// 128 is the zero point: 128 gives 0 %, 0 gives -100 % and 255 about 99.2 %.
double TrimPercent(unsigned a, unsigned) {
    return (a - 128.0) * 100.0 / 128.0;
}

// A PID without a row here decodes to nothing, so a new one needs its row as well as its enum
// value. Two-byte values come high byte first: engine speed 1A F8 is 26 * 256 + 248 = 6904, over 4
// is 1726 rpm.
constexpr std::array kScalings = {
    Scaling{kFuelSystemStatus, 1, [](unsigned a, unsigned) { return double(a); }},
    Scaling{kEngineLoad, 1, [](unsigned a, unsigned) { return a * 100.0 / 255.0; }},
    Scaling{kCoolantTemp, 1, [](unsigned a, unsigned) { return a - 40.0; }},
    Scaling{kShortTermFuelTrim, 1, TrimPercent},
    Scaling{kLongTermFuelTrim, 1, TrimPercent},
    Scaling{kManifoldPressure, 1, [](unsigned a, unsigned) { return double(a); }},
    Scaling{kEngineSpeed, 2, [](unsigned a, unsigned b) { return (a * 256 + b) / 4.0; }},
    Scaling{kVehicleSpeed, 1, [](unsigned a, unsigned) { return double(a); }},
    Scaling{kIntakeTemp, 1, [](unsigned a, unsigned) { return a - 40.0; }},
    Scaling{kMassAirFlow, 2, [](unsigned a, unsigned b) { return (a * 256 + b) / 100.0; }},
    Scaling{kRunTime, 2, [](unsigned a, unsigned b) { return double(a * 256 + b); }},
    Scaling{kModuleVoltage, 2, [](unsigned a, unsigned b) { return (a * 256 + b) / 1000.0; }},
    Scaling{kEquivalenceRatio, 2, [](unsigned a, unsigned b) { return (a * 256 + b) / 32768.0; }},
    Scaling{kEngineFuelRate, 2, [](unsigned a, unsigned b) { return (a * 256 + b) / 20.0; }},
};

}  // namespace

std::optional<double> DecodePid(std::uint8_t pid, std::span<const std::uint8_t> data) {
    for (const Scaling& s : kScalings) {
        if (s.pid != pid)
            continue;
        // Must come before data[0] and data[1] are touched, as the span does not check its index.
        if (data.size() < s.bytes)
            return std::nullopt;
        return s.value(data[0], s.bytes > 1 ? data[1] : 0);
    }
    return std::nullopt;
}

std::optional<MonitorStatus> DecodeMonitorStatus(std::span<const std::uint8_t> data) {
    if (data.empty())
        return std::nullopt;
    // The top bit is the lamp, the other seven the count: 0x83 is a lit lamp and 3 codes.
    return MonitorStatus{(data[0] & 0x80) != 0, data[0] & 0x7F};
}

void SupportedPids::Add(std::uint8_t base, std::span<const std::uint8_t> bitmap) {
    for (std::size_t i = 0; i < 4 && i < bitmap.size(); ++i) {
        // Each base covers 32 PIDs, four bytes: 0x20 fills slots 4 to 7, 0x40 slots 8 to 11. Bits
        // are only added, so bitmaps read one after another are merged.
        const std::size_t slot = base / 8 + i;
        if (slot < sizeof bits_)
            bits_[slot] |= bitmap[i];
    }
}

bool SupportedPids::Has(std::uint8_t pid) const {
    if (pid == 0)
        return true;  // 0100 is answered by every OBD-II vehicle
    // PID 1 is the top bit of byte 0. For 0x0C the index is 11: byte 1, shifted by 7 - 3 = 4. The
    // highest PID, 255, falls in byte 31, the last one.
    const unsigned index = pid - 1u;
    return (bits_[index / 8] >> (7 - index % 8)) & 1;
}

bool SupportedPids::Empty() const {
    // Looks at the bitmaps alone; Has(0) is true even when this says empty.
    for (std::uint8_t b : bits_)
        if (b)
            return false;
    return true;
}

std::string TroubleCodeText(std::uint16_t word) {
    static constexpr char kLetters[] = {'P', 'C', 'B', 'U'};
    static constexpr char kHex[] = "0123456789ABCDEF";
    // 0xC100 traced: the top two bits are 3, so U; the next two are 0; then 1, 0 and 0, which
    // gives "U0100".
    std::string text(1, kLetters[word >> 14]);
    text += kHex[(word >> 12) & 0x3];
    text += kHex[(word >> 8) & 0xF];
    text += kHex[(word >> 4) & 0xF];
    text += kHex[word & 0xF];
    return text;
}

}  // namespace tb::obd
