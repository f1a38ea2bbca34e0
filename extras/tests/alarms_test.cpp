// SPDX-License-Identifier: GPL-3.0-or-later
// Each alarm raised and cleared around its hysteresis band, fed the readings
// the dispatch hands on.
#include <gtest/gtest.h>

#include "alarms.h"

namespace tb::extras {
namespace {

// Feeds alarms one reading at a time and checks, after each, both the state and the line to be
// logged. Feed builds one Alarms object from AllOn and hands it the steps in order, so a step's
// outcome depends on those before it. The expected messages quote the thresholds set here, so the
// two must be changed together.
Settings AllOn() {
    Settings s;
    s.engineHot = Band{105, 100};
    s.transmissionHot = Band{120, 110};
    s.fuelLow = Band{5, 7};
    s.troubleCode = true;
    return s;
}

struct Step {
    std::uint32_t id;  // 0: the tank level shown by the cycle
    const char* value;
    bool up;             // the alarm's state afterwards
    const char* logged;  // the line written, "" for none
};

// Only the named alarm's state is checked, but the logged line is compared whichever alarm it came
// from. No change counts as an empty line, so "" demands that nothing is reported.
void Feed(Alarm alarm, std::initializer_list<Step> steps) {
    Alarms alarms(AllOn());
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.id << " " << s.value);
        const auto change = s.id ? alarms.Record(s.id, s.value) : alarms.FuelLevel(s.value);
        EXPECT_EQ(alarms.Up(alarm), s.up);
        EXPECT_EQ(change ? change->message : "", s.logged);
    }
}

// 100 keeps the alarm up because clearing needs a reading below it. $69 is hexadecimal for 105,
// just enough to raise again; text that is no number leaves the state alone.
TEST(Alarms, EngineHotRaisesAtTheThresholdAndClearsOnlyBelowTheBand) {
    Feed(Alarm::EngineHot,
         {
             {2, "104", false, ""},
             {2, "105", true, "alarm: engine temperature 105 °C, at or above 105"},
             {2, "110", true, ""},
             {2, "100", true, ""},
             {2, "103", true, ""},
             {2, "99", false, "alarm cleared: engine temperature 99 °C, below 100"},
             {2, "104", false, ""},
             {2, "$69", true, "alarm: engine temperature $69 °C, at or above 105"},
             {2, "hot", true, ""},  // refused by the dispatch too
         });
}

// The first step raises and reports the engine alarm, while the transmission alarm must stay down.
TEST(Alarms, TransmissionHasItsOwnBand) {
    Feed(Alarm::TransmissionHot,
         {
             {2, "130", false, "alarm: engine temperature 130 °C, at or above 105"},
             {81, "119", false, ""},
             {81, "120", true, "alarm: transmission temperature 120 °C, at or above 120"},
             {81, "110", true, ""},
             {81, "109", false, "alarm cleared: transmission temperature 109 °C, below 110"},
         });
}

// Both edges are strict: 5 does not raise and 7 does not clear. Asterisks in place of a level
// change nothing.
TEST(Alarms, FuelLowRaisesBelowAndClearsOnlyAboveTheBand) {
    Feed(Alarm::FuelLow, {
                             {0, "******", false, ""},
                             {0, "5", false, ""},
                             {0, "4.9", true, "alarm: fuel level 4.9 l, below 5"},
                             {0, "6", true, ""},
                             {0, "7", true, ""},
                             {0, "4", true, ""},
                             {0, "7.1", false, "alarm cleared: fuel level 7.1 l, above 7"},
                             {0, "6", false, ""},
                         });
}

// While the alarm is up only a growing count is reported: 1 to 2 writes a line, 2 to 1 does not.
TEST(Alarms, ANewTroubleCodeRaisesUntilNoneIsStored) {
    Feed(Alarm::TroubleCode, {
                                 {89, "0", false, ""},
                                 {89, "1", true, "alarm: new trouble code, 1 stored"},
                                 // A new subscription reports the same count again.
                                 {89, "1", true, ""},
                                 {89, "2", true, "alarm: new trouble code, 2 stored"},
                                 {89, "1", true, ""},
                                 {89, "0", false, "alarm cleared: no trouble code stored"},
                             });
}

// Each reading would raise its alarm under AllOn, so silence here comes from the unset thresholds
// alone.
TEST(Alarms, AreOffByDefault) {
    Alarms alarms{Settings{}};
    for (Alarm a : kAlarms) {
        EXPECT_FALSE(alarms.Enabled(a));
    }
    EXPECT_FALSE(alarms.Record(2, "150"));
    EXPECT_FALSE(alarms.Record(89, "3"));
    EXPECT_FALSE(alarms.FuelLevel("0.5"));
    for (Alarm a : kAlarms) {
        EXPECT_FALSE(alarms.Up(a));
    }
}

}  // namespace
}  // namespace tb::extras
