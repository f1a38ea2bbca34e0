// SPDX-License-Identifier: GPL-3.0-or-later
#include "dispatch.h"

#include <cstdlib>
#include <string>

#include "decoders.h"
#include "number_text.h"
#include "subscription.h"

namespace tb {

namespace {

// Turns each parameter record from the server into display updates and stored readings.
// OnServerData marks the link as up, looks the record's id up in the table and runs the handler
// found there, which writes to the display, the live readings or the consumption slots and sets
// the answer. Handlers share state through the environment: the trouble code count kept from
// record 89 decides what record 90 shows. Most set the answer as their last step, so an exception
// on the way leaves it 0.
constexpr double kPricePerLitre = 30;

// "N V U": the descriptor's name, the value and the descriptor's unit.
std::string NameValueUnit(const ParameterRecord& record) {
    // With value "12", the descriptor "Fuel,l" gives "Fuel 12 l", and "Fuel" alone gives "Fuel 12
    // -".
    const Descriptor d = SplitDescriptor(record.descriptor);
    return d.name + " " + record.value + " " + d.unit;
}

void ShowValue(DispatchEnv& env, const char* field, const ParameterRecord& record) {
    env.display.SetText(field, record.value);
}

// For ids that need nothing beyond the common prologue but must still be answered 1.
void Accept(DispatchEnv&, const ParameterRecord&, std::int32_t& answer) {
    answer = 1;
}

void VehicleSpeed(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    ShowValue(env, "Label102", r);
    env.display.SetBarPosition("ProgressBar4", ToInt(r.value));
    // Slot 0 holds the speed itself; the consumption samples start at slot 1, which is why the
    // clearing loop below does too.
    env.consumption[0] = ToFloat(r.value);
    // Standing still: the consumption samples of the last drive no longer count.
    if (env.consumption[0] == 0) {
        for (std::size_t i = 1; i < env.consumption.size(); ++i)
            env.consumption[i] = 0;
    }
    answer = 1;
}

void EngineTemperature(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    // The conversion comes before the label is written, so if it throws, the label keeps its old
    // text.
    env.display.SetBarPosition("ProgressBar1", ToInt(r.value));
    ShowValue(env, "Label41", r);
    // With whole degrees, 40 is red, 41 to 98 are blue and 99 is red again.
    const std::int32_t t = ToInt(r.value);
    // Blue only in the working range; too cold and too hot are both red.
    env.display.SetBarColor("ProgressBar1", t >= 99 ? kRed : t > 40 ? kBlue : kRed);
    answer = 1;
}

void EngineSpeed(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    ShowValue(env, "Label103", r);
    env.display.SetBarPosition("ProgressBar5", ToInt(r.value));
    env.live.EngineRpm = ToInt(r.value);
    answer = 1;
}

void Parameter80(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    ShowValue(env, "Label1", r);
    answer = 1;
}

void TransmissionTemperature(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    env.display.SetBarPosition("ProgressBar2", ToInt(r.value));
    ShowValue(env, "Label42", r);
    answer = 1;
}

void EngineLoad(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    env.display.SetBarPosition("ProgressBar3", ToInt(r.value));
    ShowValue(env, "Label43", r);
    answer = 1;
}

void Parameter83(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    ShowValue(env, "Label47", r);
    answer = 1;
}

void FuelUsed(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    env.display.SetText("Label13", NameValueUnit(r));
    ShowValue(env, "Label31", r);
    // The cost is worked out from the value on every record, with no running sum: 12.5 gives 12.5
    // * 30 = 375.
    env.display.SetText("Label32", FloatText(ToFloat(r.value) * kPricePerLitre));
    answer = 1;
}

void FuelUsedStanding(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    env.display.SetText("Label14", NameValueUnit(r));
    ShowValue(env, "Label30", r);
    ToFloat(r.value);  // not kept, but a value that is no number is refused
    answer = 1;
}

void FuelRate(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    ShowValue(env, "Label24", r);
    env.live.FuelRateText = r.value;
    answer = 1;
}

void EngineTime(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    const double reading = ToFloat(r.value);
    // A record repeating the last reading does not touch the tick times or run the trip cycle;
    // only a changed reading counts as a tick.
    if (reading != env.live.EngineTimeReading) {
        const std::int64_t now = env.clock.NowMs();
        // The interval must be taken before LastTickTime is overwritten: ticks at 1000 and 1500 ms
        // give 500. The absolute value keeps it from going negative if the clock steps back.
        env.live.TickInterval = std::llabs(now - env.live.LastTickTime);
        env.live.LastTickTime = now;
        // The cycle still sees the previous reading; a failure in it keeps
        // that reading, so the next record sees the same change again.
        if (env.updateTrips)
            env.updateTrips();
    }
    env.live.EngineTimeReading = reading;
    answer = 1;
}

void Selector(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    // The digits are one decimal number holding bit fields. "129" is 0x81: the low four bits are
    // 1, shown as "P", and bit 0x80 makes Label35 visible.
    const std::uint32_t c = static_cast<std::uint32_t>(ExtractDigits(r.value));
    env.display.SetText("Label25", SelectorText(c & 0xF));
    env.display.SetVisible("Label35", (c & 0x80) != 0);
    answer = 1;
}

void TroubleCodeCount(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    env.display.SetText("Label19", NameValueUnit(r));
    // Set before the count is parsed, so here a failure in ExtractDigits leaves the answer at 1.
    answer = 1;
    env.live.TroubleCodeCount = ExtractDigits(r.value);
}

// Positions count from 1. A start past the end gives an empty view, where substr alone would
// throw; a start of 0 wraps to a huge unsigned value and is empty too.
std::string_view Chars(std::string_view text, std::size_t from, std::size_t count) {
    return from - 1 < text.size() ? text.substr(from - 1, count) : std::string_view();
}

void CurrentTroubleCode(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    const Descriptor d = SplitDescriptor(r.descriptor);
    // Characters 1-4 are the code, 5 is skipped and 6-7 are the status: "0301 03" gives code
    // 0x0301 and status 0x03. A value of four characters or fewer gives status 0, since
    // ParseHexWord returns 0 for empty text.
    const std::uint16_t code = ParseHexWord(Chars(r.value, 1, 4));
    const auto status = static_cast<std::uint8_t>(ParseHexWord(Chars(r.value, 6, 2)) & 0xFF);
    // Uses the count from the latest record 89, so that one has to arrive first for the code to
    // appear. With no codes counted, only the name and unit are shown, two spaces apart.
    const std::string shown = env.live.TroubleCodeCount > 0
                                  ? d.name + " " + FormatTroubleCode(code, status) + " " + d.unit
                                  : d.name + "  " + d.unit;
    env.display.SetText("Label20", shown);
    answer = 1;
}

void Parameter129(DispatchEnv&, const ParameterRecord& r, std::int32_t& answer) {
    ToFloat(r.value);  // not kept, but a value that is no number is refused
    answer = 1;
}

void ShortTermConsumption(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    env.display.SetText("Label16", NameValueUnit(r));
    ShowValue(env, "Label48", r);
    env.live.ShortTermText = r.value;
    answer = 1;
}

void Distance(DispatchEnv& env, const ParameterRecord& r, std::int32_t& answer) {
    env.display.SetText("Label12", NameValueUnit(r));
    // Assigned only once ToFloat has succeeded, so a refused value leaves the previous distance in
    // place.
    env.live.DistanceReading = ToFloat(r.value);
    answer = 1;
}

}  // namespace

DispatchTable DispatchTable::Standard() {
    DispatchTable table;
    const struct {
        std::uint32_t id;
        ParameterHandler handler;
    } entries[] = {
        {1, VehicleSpeed},
        {2, EngineTemperature},
        {11, EngineSpeed},
        {56, Accept},
        {80, Parameter80},
        {81, TransmissionTemperature},
        {82, EngineLoad},
        {83, Parameter83},
        {84, FuelUsed},
        {85, FuelUsedStanding},
        {86, FuelRate},
        {87, EngineTime},
        {88, Selector},
        {89, TroubleCodeCount},
        {90, CurrentTroubleCode},
        {129, Parameter129},
        {131, ShortTermConsumption},
        {132, Accept},
        {134, Distance},
        // 137 is subscribed but has no handler: answered 0.
    };
    // Set overwrites, so if an id were listed twice the later entry would win.
    for (const auto& e : entries)
        table.Set(e.id, e.handler);
    return table;
}

ParameterHandler DispatchTable::Find(std::uint32_t id) const {
    // Uses find rather than operator[], which would insert an empty entry for an unknown id and
    // cannot be called on a const map.
    const auto it = handlers_.find(id);
    return it == handlers_.end() ? nullptr : it->second;
}

void OnServerData(DispatchEnv& env, const DispatchTable& table, const ParameterRecord& record,
                  std::int32_t& answer) {
    // Reset ahead of the lookup and the handler, so a record with an unknown id or a value that is
    // refused still counts as a sign of life from the server.
    env.live.SilentTicks = 0;
    env.display.LinkStateChanged(true);
    env.display.SetText(kLinkStatusField, LinkUpText());
    env.display.MoveWindow(0, 0);
    // The number texts always use '.', so the separator needs no step here.
    if (const ParameterHandler handler = table.Find(record.id))
        handler(env, record, answer);
}

}  // namespace tb
