// SPDX-License-Identifier: GPL-3.0-or-later
// The two-trip build's trip update cycle, driven by records on a real store.
#include "commands.h"
#include "two_trip_fixture.h"

namespace tb::test {
namespace {

using TwoTripCycleTest = TwoTripTest;

// The previous readings start at 0, so the first cycle counts the full 100 and 2.5 as increments,
// and the level becomes 30 - 2.5 = 27.5.
TEST_F(TwoTripCycleTest, FirstCycleTakesTheWholeFuelUsedAndDistanceButNoEngineTime) {
    writeStoreToday("[TripTank]\r\nFuelLevel=30\r\n");
    running("36");
    feed({{134, "100"}, {84, "2.5"}});
    tick();
    for (auto section : kSixAccumulators) {
        SCOPED_TRACE(section);
        EXPECT_EQ(storedText(section, "Trip"), "100");
        EXPECT_EQ(storedText(section, "Fuel"), "2.5");
        // An increment of 0 is not written, so the key does not even come into being.
        EXPECT_EQ(storedText(section, "EngineTime"), "<missing>");
    }
    EXPECT_EQ(storedText("TripTank", "FuelLevel"), "27.5");
    EXPECT_EQ(display.text("Label26"), "100");
    EXPECT_EQ(display.text("Label83"), "2.5");
    EXPECT_EQ(display.text("Label89"), "27.5");
    // Consumption and range come from the counters as stored before the cycle, and those were
    // still empty.
    EXPECT_FALSE(display.hasText("Label51"));
    EXPECT_FALSE(display.hasText("Label34"));
    // Trips C and D are never read, written or erased.
    EXPECT_EQ(storeText().find("TripC"), std::string::npos);
    // The bracket is needed because "TripD" alone would also match TripDay.
    EXPECT_EQ(storeText().find("TripD]"), std::string::npos);

    // The second cycle adds the whole first engine-time reading, the rate
    // integrated over its short interval, and shows consumption and range
    // from the stored values.
    tick(1000);
    EXPECT_EQ(storedText("TripA", "EngineTime"), "1");
    // A rate of 36 per hour over 1000 ms is 0.01, added to the stored 2.5.
    EXPECT_EQ(storedText("TripTotal", "Fuel"), "2.51");
    EXPECT_EQ(display.text("Label51"), "2.50");
    EXPECT_EQ(display.text("Label77"), "2.50");
    // The range uses the values before this cycle: 27.5 in the tank at 2.5 per 100 gives 1100.
    EXPECT_EQ(display.text("Label34"), "1100");
    EXPECT_TRUE(report.messages.empty());
}

// Below 10000 ms the fuel increment is the rate times the interval; from 10000 ms on it is the
// change of the fuel counter.
TEST_F(TwoTripCycleTest, IntervalLimitChoosesBetweenTheRateAndTheFuelCounter) {
    writeStoreToday();
    running("36");
    feed({{84, "2.5"}});
    tick();
    ASSERT_EQ(storedText("TripA", "Fuel"), "2.5");
    struct Step {
        std::int64_t interval;
        const char* fuelUsed;
        const char* storedFuel;
        bool fuelShown;
    };
    // The steps build on one another, so each stored value includes the earlier ones: 2.5, 2.6,
    // 2.6, 3.85, 3.95. The counter's previous reading moves in the rate steps too, which is why
    // the last jump, from 3.75 to 9, is not made up later.
    for (const Step s : {
             Step{9999, "2.5", "2.6", true},  // the rate, though the counter stood: 0.09999 -> 0.1
             Step{10000, "2.5", "2.6", false},   // the counter, which stood: no fuel at all
             Step{10000, "3.75", "3.85", true},  // the counter's 1.25
             Step{9999, "9", "3.95", true},      // the rate again; the counter's jump is dropped
         }) {
        SCOPED_TRACE(s.interval);
        // Counting the writes shows whether the field was written at all, which its text could not
        // tell when the value stays the same.
        const std::size_t before = writes("Label27");
        feed({{84, s.fuelUsed}});
        tick(s.interval);
        EXPECT_EQ(storedText("TripA", "Fuel"), s.storedFuel);
        EXPECT_EQ(writes("Label27"), before + (s.fuelShown ? 1 : 0));
    }
    // No level was stored, so it starts at 0, and all the fuel counted is taken from it; there is
    // no stop at zero.
    EXPECT_EQ(storedText("TripTank", "FuelLevel"), "-3.95");
}

// The rate's share of one second rounds to nothing at idle; carried from
// cycle to cycle it adds up, and a cycle on the fuel counter in between
// leaves the carry alone: 1802 s at 0.8 l/h are 0.400444 l (0.4 stored,
// 0.000444 carried), the counter's 1 l, then 1801 s more are 0.400222 l,
// 0.800667 l in all: 1.801 l with the carry kept, 1.8 had it been dropped.
TEST_F(TwoTripCycleTest, IdleRateAddsUpOverOneSecondCycles) {
    writeStoreToday("[TripTank]\r\nFuelLevel=30\r\n");
    running("0.8");
    tick();
    for (int second = 0; second < 1802; ++second) {
        tick(1000);
    }
    feed({{84, "1"}});
    tick(10000);  // the counter's 1 l
    for (int second = 0; second < 1801; ++second) {
        tick(1000);
    }
    for (auto section : kSixAccumulators) {
        EXPECT_EQ(storedText(section, "Fuel"), "1.801") << section;
    }
    EXPECT_EQ(storedText("TripTank", "FuelLevel"), "28.199");
}

// Here a falling reading is subtracted, where the four-trip cycle writes positive increments only.
// The second increment is 90.25 - 100 = -9.75, so trip A goes from 5 to 105 and then to 95.25.
TEST_F(TwoTripCycleTest, FallingDistanceIsWrittenAsANegativeIncrementToAllSix) {
    writeStoreToday(
        "[TripA]\r\nTrip=5\r\n[TripC]\r\nTrip=7\r\n[TripD]\r\nTrip=9\r\n[TripTotal]\r\nTrip="
        "1000\r\n");
    running();
    feed({{134, "100"}});
    tick();
    feed({{134, "90.25"}});
    tick(1000);
    EXPECT_EQ(storedText("TripA", "Trip"), "95.25");
    EXPECT_EQ(storedText("TripTotal", "Trip"), "1090.25");
    for (auto section : {"TripB", "TripDay", "TripMonth", "TripTank"}) {
        EXPECT_EQ(storedText(section, "Trip"), "90.25") << section;
    }
    EXPECT_EQ(storedText("TripC", "Trip"), "7");
    EXPECT_EQ(storedText("TripD", "Trip"), "9");
    // Distance fields are not rounded.
    EXPECT_EQ(display.text("Label26"), "95.25");
    EXPECT_EQ(display.text("Label75"), "1090.25");
    EXPECT_EQ(display.text("Label82"), "90.25");
}

// The counter falls from 5 to 3, an increment of -2: the fuel counters drop to 3 and the level
// rises from 15 to 17.
TEST_F(TwoTripCycleTest, FallingFuelUsedRaisesTheTankLevel) {
    writeStoreToday("[TripTank]\r\nFuelLevel=20\r\n");
    running("36");
    feed({{84, "5"}});
    tick();
    ASSERT_EQ(storedText("TripTank", "FuelLevel"), "15");
    feed({{84, "3"}});
    // The interval must reach 10000 ms for the counter to be used; a shorter one would integrate
    // the rate.
    tick(10000);
    EXPECT_EQ(storedText("TripTank", "FuelLevel"), "17");
    EXPECT_EQ(display.text("Label89"), "17");
    for (auto section : kSixAccumulators) {
        EXPECT_EQ(storedText(section, "Fuel"), "3") << section;
    }
    EXPECT_EQ(display.text("Label76"), "3");
}

TEST_F(TwoTripCycleTest, CycleWithoutChangesLeavesItsFieldsAndCounters) {
    writeStoreToday();
    running();
    feed({{134, "12"}, {84, "1"}});
    tick();
    const std::string before = storeText();
    // Same distance and fuel counter, rate 0 over a short interval: only the
    // engine time and the fields that follow it change.
    tick(1000);
    // One write each, from the first cycle; the second must not repeat them.
    for (auto field : {"Label26", "Label52", "Label62", "Label61", "Label75", "Label82", "Label27",
                       "Label53", "Label63", "Label68", "Label76", "Label83"}) {
        EXPECT_EQ(writes(field), 1u) << field;
    }
    EXPECT_EQ(storedText("TripA", "Trip"), "12");
    EXPECT_EQ(storedText("TripA", "EngineTime"), "1");
    EXPECT_NE(storeText(), before);
    // The first cycle's totals are now stored, so consumption can be shown: 1 * 100 / 12 = 8.33.
    EXPECT_EQ(display.text("Label51"), "8.33");
}

// The refuel is added to the stored level, 20.25 + 10 = 30.25, and the tank's distance and fuel
// are erased. The level field is written only in a cycle with fuel or when the stored level is
// shown anew, so it follows one cycle later.
TEST_F(TwoTripCycleTest, RefuelInACycleWithoutFuelLeavesTheOldLevelShown) {
    writeStoreToday("[TripTank]\r\nFuelLevel=20.25\r\nTrip=300\r\nFuel=24\r\n");
    running();
    // Puts the old level on the display before the refuel is entered.
    tick();
    board.SetPendingRefuel(10);
    tick(1000);  // rate 0, counter unchanged: no fuel in this cycle
    EXPECT_EQ(storedText("TripTank", "FuelLevel"), "30.25");
    EXPECT_EQ(storedText("TripTank", "Trip"), "<missing>");
    EXPECT_EQ(display.text("Label89"), "20.25");
    // The pending amount must be back at 0, or the next cycle would add it a second time.
    EXPECT_EQ(board.state.PendingRefuel, 0);
    tick(1000);
    EXPECT_EQ(display.text("Label89"), "30.25");
}

// The bad rate is met after the previous readings have moved but before anything is written. The
// 10 of distance and 1 of fuel from this cycle are therefore not stored, and the next one counts
// on from 20 and 2.
TEST_F(TwoTripCycleTest, RateThatIsNoNumberStopsAfterTheReadingsMoved) {
    writeStoreToday();
    running("36");
    feed({{134, "10"}, {84, "1"}});
    tick();
    const std::string before = storeText();
    feed({{86, "fast"}, {134, "20"}, {84, "2"}});
    tick(1000);
    EXPECT_EQ(report.shown().at(0), "'fast' is not a valid floating point value.");
    EXPECT_EQ(storeText(), before);
    EXPECT_EQ(board.state.cycle.PrevDistance, 20);
    EXPECT_EQ(board.state.cycle.PrevFuelUsed, 2);
    EXPECT_EQ(board.state.cycle.PrevEngineTime, 1);
}

// With the engine stopped the cycle saves and shows the stored level unrounded, but forms no
// increments. The previous readings stay at 0, so the distance received meanwhile is counted whole
// once the engine runs.
TEST_F(TwoTripCycleTest, EngineStoppedSavesAndLeavesTheReadingsForTheNextRun) {
    writeStoreToday("[TripTank]\r\nFuelLevel=12.345\r\n");
    feed({{11, "0"}, {134, "50"}, {84, "3"}});
    tick();
    EXPECT_EQ(link.codes(), (std::vector<std::int32_t>{CmdSave}));
    EXPECT_EQ(display.text("Label89"), "12.345");
    EXPECT_EQ(board.state.cycle.PrevDistance, 0);
    EXPECT_EQ(board.state.cycle.PrevFuelUsed, 0);
    running();
    tick(1000);
    // 50 - 0: the distance fed while the engine stood is counted now.
    EXPECT_EQ(storedText("TripA", "Trip"), "50");
    EXPECT_EQ(storedText("TripA", "Fuel"), "<missing>");  // rate 0 over a short interval
}

}  // namespace
}  // namespace tb::test
