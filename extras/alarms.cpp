// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms.h"

#include <exception>
#include <sstream>

#include "cp1251.h"
#include "decoders.h"
#include "number_text.h"

namespace tb::extras {

namespace {

// Turns readings into messages, one when an alarm is raised and one when it clears. Record sorts
// numbered records and FuelLevel takes the tank text; both hand the temperatures and the level to
// Feed, while Record counts trouble codes itself. The flags in up_ and the last count in
// troubleCodes_ carry over between calls, so the order of readings decides what is reported.
struct Described {
    const char* what;
    const char* unit;
};

Described Describe(Alarm a) {
    switch (a) {
        case Alarm::EngineHot:
            return {"engine temperature", " °C"};
        case Alarm::TransmissionHot:
            return {"transmission temperature", " °C"};
        case Alarm::FuelLow:
            return {"fuel level", " l"};
        case Alarm::TroubleCode:
            break;
    }
    return {"trouble codes", ""};
}

}  // namespace

Alarms::Alarms(const Settings& settings) : settings_(settings) {}

bool Alarms::Enabled(Alarm a) const {
    switch (a) {
        case Alarm::EngineHot:
            return settings_.engineHot.has_value();
        case Alarm::TransmissionHot:
            return settings_.transmissionHot.has_value();
        case Alarm::FuelLow:
            return settings_.fuelLow.has_value();
        case Alarm::TroubleCode:
            break;
    }
    return settings_.troubleCode;
}

// For a high alarm with raise 110 and clear 105, a reading of 110 raises, 107 then says nothing,
// and 104 clears. With high false the comparisons turn round: raise 5 and clear 7 raise below 5
// and clear above 7.
std::optional<AlarmChange> Alarms::Feed(Alarm a, const std::optional<Band>& band, bool high,
                                        double reading, std::string_view text) {
    if (!band) {
        return std::nullopt;
    }
    bool& up = up_[std::size_t(a)];
    const bool raise = high ? reading >= band->raise : reading < band->raise;
    const bool clear = high ? reading < band->clear : reading > band->clear;
    // Silent while the state already matches the reading, and while a raised alarm is between the
    // two limits.
    if (up == raise || (up && !clear)) {
        return std::nullopt;
    }
    up = !up;
    const Described d = Describe(a);
    std::ostringstream msg;
    // The limit named is the one just crossed, and the value is the text as received, not the
    // parsed number.
    msg << (up ? "alarm: " : "alarm cleared: ") << d.what << " " << Cp1251ToUtf8(text) << d.unit
        << ", " << (up ? (high ? "at or above " : "below ") : (high ? "below " : "above "))
        << (up ? band->raise : band->clear);
    return AlarmChange{a, up, msg.str()};
}

std::optional<AlarmChange> Alarms::Record(std::uint32_t id, std::string_view value) {
    try {
        switch (id) {
            case 2:
                return Feed(Alarm::EngineHot, settings_.engineHot, true, ToInt(value), value);
            case 81:
                return Feed(Alarm::TransmissionHot, settings_.transmissionHot, true, ToInt(value),
                            value);
            case 89:
                break;
            default:
                return std::nullopt;
        }
    } catch (const std::exception&) {
        // The core has already refused such a record; no reading to judge.
        return std::nullopt;
    }
    const std::int32_t count = ExtractDigits(value);
    const std::int32_t before = troubleCodes_;
    // Stored before the switch is looked at, so the count is kept up even with the alarm off.
    troubleCodes_ = count;
    if (!settings_.troubleCode) {
        return std::nullopt;
    }
    bool& up = up_[std::size_t(Alarm::TroubleCode)];
    // A count that a new subscription reports again is no new code.
    if (count > before) {
        // Going from 1 to 2 raises again although the alarm is up; falling from 3 to 2 leaves it
        // up without a word.
        up = true;
        return AlarmChange{Alarm::TroubleCode, true,
                           "alarm: new trouble code, " + std::to_string(count) + " stored"};
    }
    if (count == 0 && up) {
        up = false;
        return AlarmChange{Alarm::TroubleCode, false, "alarm cleared: no trouble code stored"};
    }
    return std::nullopt;
}

std::optional<AlarmChange> Alarms::FuelLevel(std::string_view text) {
    double level = 0;
    try {
        level = ToFloat(text);
    } catch (const std::exception&) {
        return std::nullopt;  // the placeholder before the first cycle
    }
    return Feed(Alarm::FuelLow, settings_.fuelLow, false, level, text);
}

}  // namespace tb::extras
