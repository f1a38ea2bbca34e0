// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms beside the core, fed with the readings the dashboard shows:
// engine and transmission temperature and the tank level with hysteresis,
// and a new trouble code. No Qt: the window marks the fields.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings.h"

namespace tb::extras {

enum class Alarm { EngineHot, TransmissionHot, FuelLow, TroubleCode };
inline constexpr std::array<Alarm, 4> kAlarms = {Alarm::EngineHot, Alarm::TransmissionHot,
                                                 Alarm::FuelLow, Alarm::TroubleCode};

// A raise or a clear, with the line the program writes for it.
struct AlarmChange {
    Alarm alarm;
    bool raised = false;
    std::string message;  // UTF-8, without the program's name
};

class Alarms {
  public:
    explicit Alarms(const Settings& settings);

    // A parameter record the dispatch has handled: ids 2 (engine temperature),
    // 81 (transmission temperature) and 89 (stored trouble codes) count.
    std::optional<AlarmChange> Record(std::uint32_t id, std::string_view value);
    // The tank level as the trip cycle shows it.
    std::optional<AlarmChange> FuelLevel(std::string_view text);

    bool Up(Alarm a) const { return up_[std::size_t(a)]; }
    bool Enabled(Alarm a) const;

  private:
    std::optional<AlarmChange> Feed(Alarm a, const std::optional<Band>& band, bool high,
                                    double reading, std::string_view text);

    Settings settings_;
    std::array<bool, 4> up_{};
    std::int32_t troubleCodes_ = 0;  // the count last reported
};

}  // namespace tb::extras
