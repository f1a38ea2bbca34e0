// SPDX-License-Identifier: GPL-3.0-or-later
// The trip update cycle, driven by records as the server sends them, on a
// real store file.
#include <sys/stat.h>

#include <cstdio>

#include "board_fixture.h"
#include "commands.h"
#include "folder_sync_fault.h"
#include "number_text.h"

namespace tb::test {
namespace {

using UpdateCycleTest = BoardTest;

TEST_F(UpdateCycleTest, FirstCycleAddsWholeDistanceNoFuelAndNoEngineTime) {
    writeStoreToday();
    running("36", "8.0");
    feed({{134, "101.5"}});
    tick();
    // With no earlier reading the previous distance is 0, so the whole 101.5 goes to each counter
    // section. Fuel and engine time stay absent, not 0, because an increment of nothing is not
    // written.
    for (auto section : kTripCounterSet) {
        EXPECT_EQ(stored(section, "Trip"), 101.5) << section;
        EXPECT_EQ(storedText(section, "Fuel"), "<missing>") << section;
        EXPECT_EQ(storedText(section, "EngineTime"), "<missing>") << section;
    }
    EXPECT_EQ(display.text("Label26"), "101.5");
    EXPECT_EQ(display.text("Label27"), "0");

    // The second cycle adds the whole first engine-time reading and, its
    // interval being short, the integrated fuel: 36 l/h over 1 s.
    tick(1000);
    EXPECT_EQ(stored("TripTotal", "EngineTime"), 1);
    // 36 l/h is 36 / 3600 = 0.01 l in a second.
    EXPECT_EQ(stored("TripTank", "Fuel"), 0.01);
    // No level was stored, so the count starts from 0 and goes below it: the level is not held at
    // zero.
    EXPECT_EQ(stored("TripTank", "FuelLevel"), -0.01);
    // The distance reading has not changed since the first cycle, so nothing is added to it.
    EXPECT_EQ(stored("TripA", "Trip"), 101.5);
    EXPECT_TRUE(report.messages.empty());
}

TEST_F(UpdateCycleTest, IntervalOfTenSecondsKeepsThePreviousFuelIncrement) {
    writeStoreToday();
    running("36");
    tick();
    tick(1000);  // 0.01
    EXPECT_EQ(storedText("TripTotal", "Fuel"), "0.01");
    feed({{86, "72"}});
    tick(9999);  // 72 l/h over 9.999 s is 0.19998, counted as 0.2
    EXPECT_EQ(storedText("TripTotal", "Fuel"), "0.21");
    feed({{86, "3600"}});
    // 3600 l/h over 10 s would be 10 l. The limit lies between 9.999 s and 10 s: from 10 s on the
    // rate is not used, and 0.21 + 0.2 gives 0.41.
    tick(10000);  // cannot be integrated: the 0.2 of the last cycle again
    EXPECT_EQ(storedText("TripTotal", "Fuel"), "0.41");
    // The display rounds to one decimal, while the store keeps the 0.41.
    EXPECT_EQ(display.text("Label76"), "0.4");
    EXPECT_EQ(storedText("TripTank", "FuelLevel"), "-0.41");
}

TEST_F(UpdateCycleTest, FuelIsCountedInThousandthsOfALitre) {
    struct Case {
        const char* rate;
        const char* fuel;
    };
    // Rates over one second, rounded to the nearest thousandth: 1 l/h is 0.00028 l and becomes 0,
    // which is not written; 2 l/h is 0.00056 and becomes 0.001; 10 l/h is 0.00278 and becomes
    // 0.003.
    for (const Case c : {Case{"1", "<missing>"}, Case{"2", "0.001"}, Case{"10", "0.003"}}) {
        std::filesystem::remove(path);
        writeStoreToday();
        // A cleared state makes the next tick a first cycle again, which adds no fuel, so only the
        // second tick of each case is measured.
        board.state = {};
        running(c.rate);
        tick();
        tick(1000);
        EXPECT_EQ(storedText("TripTotal", "Fuel"), c.fuel) << c.rate << " l/h";
    }
}

// Each second's share of a low rate rounds to nothing on its own; what the
// rounding leaves is carried, so an hour at 0.8 l/h stores 0.8 l, not 0.
TEST_F(UpdateCycleTest, LowRatesAddUpOverAnHourOfOneSecondCycles) {
    struct Case {
        const char* rate;
        const char* fuel;
        const char* level;
    };
    for (const Case c : {Case{"0.8", "0.8", "29.2"}, Case{"1.7", "1.7", "28.3"},
                         Case{"0.35", "0.35", "29.65"}}) {
        std::filesystem::remove(path);
        writeStoreToday("[TripTank]\r\nFuelLevel=30\r\n");
        board.state = {};
        engineTime = 0;
        running(c.rate);
        tick();
        for (int second = 0; second < 3600; ++second) {
            tick(1000);
        }
        for (auto section : kTripCounterSet) {
            EXPECT_EQ(storedText(section, "Fuel"), c.fuel) << c.rate << " l/h, " << section;
        }
        EXPECT_EQ(storedText("TripTank", "FuelLevel"), c.level) << c.rate << " l/h";
    }
}

// A town drive's changing rate: every counter holds the integral of the rate
// rounded to thousandths of a litre, at every cycle, and so does the tank.
TEST_F(UpdateCycleTest, StoredFuelFollowsTheIntegralOfAChangingRate) {
    writeStoreToday("[TripTank]\r\nFuelLevel=30\r\n[TripA]\r\nFuel=1.5\r\n");
    running("0");
    tick();
    const double rates[] = {0.7, 0.9, 0.8, 2.6, 5.3, 11.9, 1.1, 0.75, 0.0, 3.3};
    const std::int64_t intervals[] = {1000, 1000, 999, 1001, 1000, 500, 2000, 1000, 1000, 1500};
    double integral = 0;
    for (int i = 0; i < 600; ++i) {
        const double rate = rates[i % 10];
        const std::int64_t interval = intervals[(i / 10) % 10];
        feed({{86, FloatText(rate)}});
        tick(interval);
        integral += rate * static_cast<double>(interval) / 3600000;
        if (i % 50 == 49) {
            const double expected = RoundTo(integral, -3);
            EXPECT_NEAR(stored("TripTotal", "Fuel"), expected, 1e-9) << "cycle " << i;
            EXPECT_NEAR(stored("TripD", "Fuel"), expected, 1e-9) << "cycle " << i;
            EXPECT_NEAR(stored("TripA", "Fuel"), 1.5 + expected, 1e-9) << "cycle " << i;
            EXPECT_NEAR(stored("TripTank", "FuelLevel"), 30 - expected, 1e-9) << "cycle " << i;
        }
    }
    EXPECT_GT(integral, 0.5);
}

TEST_F(UpdateCycleTest, LowerDistanceReadingIsShownButNotWritten) {
    writeStoreToday();
    running();
    feed({{134, "100"}});
    tick();
    feed({{134, "90"}});
    tick(1000);
    // The step of 90 - 100 = -10 goes into the shown total, 100 - 10 = 90, but the stored 100
    // stays.
    EXPECT_EQ(display.text("Label75"), "90");
    EXPECT_EQ(display.text("Label26"), "90");
    EXPECT_EQ(stored("TripTotal", "Trip"), 100);
    // The next cycle measures from the lower reading.
    feed({{134, "95"}});
    tick(1000);
    // 95 - 90 = 5 is added to the stored 100. Measured from the highest reading, the step would
    // have been negative and nothing would be written.
    EXPECT_EQ(stored("TripTotal", "Trip"), 105);
    EXPECT_EQ(display.text("Label75"), "105");
}

TEST_F(UpdateCycleTest, RefuelCapsAtTankCapacityAndRestartsTheTankTrip) {
    struct Case {
        const char* level;
        double refuel;
        const char* expected;
    };
    // The tank holds 36: 30 + 10 = 40 is cut to 36, 20 + 10 fits, a negative level counts as it
    // is, -2 + 36 = 34, and a stored level already above capacity comes down to 36.
    for (const Case c :
         {Case{"30", 10, "36"}, Case{"20", 10, "30"}, Case{"-2", 36, "34"}, Case{"50", 5, "36"}}) {
        writeStoreToday("[TripTank]\r\nTrip=120\r\nFuel=9\r\nEngineTime=77\r\nFuelLevel=" +
                        std::string(c.level) + "\r\n[TripA]\r\nTrip=5\r\n");
        board.state = {};
        running();
        // Must follow the clearing of the state, which holds the pending refuel and would wipe it.
        board.SetPendingRefuel(c.refuel);
        tick();
        EXPECT_EQ(storedText("TripTank", "FuelLevel"), c.expected) << c.level << " + " << c.refuel;
        EXPECT_EQ(display.text("Label89"), c.expected);
        // The tank trip's counters are removed, not set to 0, while the level in the same section
        // stays.
        EXPECT_EQ(storedText("TripTank", "Trip"), "<missing>");
        EXPECT_EQ(storedText("TripTank", "Fuel"), "<missing>");
        EXPECT_EQ(storedText("TripTank", "EngineTime"), "<missing>");
        // A refuel restarts the tank trip alone; the other trips keep their counters.
        EXPECT_EQ(stored("TripA", "Trip"), 5);
        EXPECT_EQ(board.state.PendingRefuel, 0);
    }
}

TEST_F(UpdateCycleTest, EngineStoppedCommitsThenSendsSaveAndDoesNothingElse) {
    writeStore("[TripTank]\r\nFuelLevel=12.345\r\n[TripA]\r\nTrip=5\r\n");
    // The 0 in record 11 makes this the stopped engine. The distance of 50 is there to show that
    // such a cycle does not count it.
    feed({{86, "2"}, {131, "8"}, {134, "50"}, {11, "0"}});
    board.SetPendingRefuel(10);
    std::string fileAtSave;
    // Reads the file at the moment the save command goes out. Finding the new level there proves
    // that the commit came before the command.
    link.onSend = [&](std::int32_t code) {
        if (code == CmdSave) {
            fileAtSave = storeText();
        }
    };
    // Drops what the setup and the records above have sent and shown, so the checks see the tick
    // alone.
    link.sent.clear();
    display.log.clear();
    tick();

    EXPECT_EQ(link.codes(), std::vector<std::int32_t>{CmdSave});
    // 12.345 + 10 = 22.345: the refuel is applied even though the engine stands still.
    EXPECT_NE(fileAtSave.find("FuelLevel=22.345"), std::string::npos) << fileAtSave;
    EXPECT_EQ(storedText("TripTank", "FuelLevel"), "22.345");
    // Only the level as stored before the refuel is shown, unrounded.
    EXPECT_EQ(display.logOf("text Label89"), std::vector<std::string>{"text Label89=12.345"});
    EXPECT_TRUE(display.logOf("text Label26").empty());
    EXPECT_TRUE(display.logOf("point").empty());
    EXPECT_EQ(storedText("TripDay", "Date"), "<missing>");
    EXPECT_EQ(stored("TripA", "Trip"), 5);
    // The reading of 50 was not taken over as the previous distance either.
    EXPECT_EQ(board.state.cycle.PrevDistance, 0);
    EXPECT_EQ(board.state.PendingRefuel, 0);
}

// The window is told just before a cycle's commit starts (it paints what it
// has first, for a slow card), and only when the cycle commits something: a
// cycle with the engine stopped and no refuel writes nothing.
TEST_F(UpdateCycleTest, TheWindowIsToldOfACommitOnlyWhenTheCycleHasOne) {
    writeStoreToday("[TripTank]\r\nFuelLevel=12.5\r\n");
    int told = 0;
    board.env.beforeCommit = [&] { ++told; };
    feed({{11, "0"}});
    const std::string before = storeText();
    tick();
    tick();
    EXPECT_EQ(told, 0) << "the engine stopped: nothing to commit";
    EXPECT_EQ(storeText(), before);
    board.SetPendingRefuel(10);
    tick();
    EXPECT_EQ(told, 1) << "the refuel is committed";
    running("2");
    tick();
    tick();
    EXPECT_EQ(told, 3);
}

TEST_F(UpdateCycleTest, DayAndMonthRestartWhenTheirStampsAreNotToday) {
    struct Case {
        const char* day;
        const char* month;
        CivilDate today;
        bool dayRestarts;
        bool monthRestarts;
    };
    // The day stamp is read as a date, so "17.5.2024" is still today, but a two-digit year is not.
    // The month stamp has to match in its written form: "5.2024" restarts the month. A stamp that
    // is later than today or no date at all restarts too.
    const Case cases[] = {
        {"17.05.2024", "05.2024", {2024, 5, 17}, false, false},
        {"17.5.2024", "05.2024", {2024, 5, 17}, false, false},
        {"16.05.2024", "05.2024", {2024, 5, 17}, true, false},
        {"18.05.2024", "05.2024", {2024, 5, 17}, true, false},  // clock set back a day
        {"30.04.2024", "04.2024", {2024, 5, 1}, true, true},
        {"31.12.2023", "12.2023", {2024, 1, 1}, true, true},
        {"17.05.2023", "05.2023", {2024, 5, 17}, true, true},
        {"31.02.2024", "05.2024", {2024, 5, 17}, true, false},  // no such day
        {"понедельник", "05.2024", {2024, 5, 17}, true, false},
        {"17.05.24", "5.2024", {2024, 5, 17}, true, true},
    };
    for (const Case& c : cases) {
        writeStore(Utf8ToCp1251("[TripDay]\r\nDate=" + std::string(c.day) +
                                "\r\nTrip=50\r\n[TripMonth]\r\nDate=" + c.month +
                                "\r\nTrip=500\r\n"));
        // With a cleared state the whole reading of 10 is counted: 50 + 10 = 60 and 500 + 10 = 510
        // when a counter goes on, and 10 when it restarts.
        board.state = {};
        clock.set(c.today, 12);
        running();
        feed({{134, "10"}});
        tick();
        const std::string what = std::string(c.day) + " / " + c.month;
        EXPECT_EQ(stored("TripDay", "Trip"), c.dayRestarts ? 10 : 60) << what;
        EXPECT_EQ(display.text("Label62"), c.dayRestarts ? "10" : "60") << what;
        EXPECT_EQ(stored("TripMonth", "Trip"), c.monthRestarts ? 10 : 510) << what;
        char day[16], month[16];
        std::snprintf(day, sizeof day, "%02d.%02d.%04d", c.today.day, c.today.month, c.today.year);
        std::snprintf(month, sizeof month, "%02d.%04d", c.today.month, c.today.year);
        // The stamp is compared only after a restart, as a counter that goes on may keep its stamp
        // in another spelling, such as "17.5.2024".
        if (c.dayRestarts) {
            EXPECT_EQ(storedText("TripDay", "Date"), day) << what;
        }
        if (c.monthRestarts) {
            EXPECT_EQ(storedText("TripMonth", "Date"), month) << what;
        }
    }
}

TEST_F(UpdateCycleTest, FreshStoreStartsWithTodaysStamps) {
    running();
    feed({{134, "3"}});
    tick();
    // A missing stamp does not match today, so both counters restart and get today's date.
    EXPECT_EQ(storedText("TripDay", "Date"), "17.05.2024");
    EXPECT_EQ(storedText("TripMonth", "Date"), "05.2024");
    EXPECT_EQ(stored("TripDay", "Trip"), 3);
}

TEST_F(UpdateCycleTest, ConsumptionAndRangeComeFromStoredValues) {
    writeStoreToday(
        "[TripA]\r\nTrip=200\r\nFuel=15\r\n"
        "[TripTank]\r\nTrip=100\r\nFuel=10\r\nFuelLevel=20\r\n");
    // The seeded text can be told from an empty field, so it shows that the cycle left the field
    // alone.
    display.seedText("Label54", "keep");
    running();
    feed({{134, "10"}});
    tick();
    // 15 l over 200 km is 7.50; with the 10 km of this cycle it would be 15 / 210, shown as 7.14.
    EXPECT_EQ(display.text("Label51"), "7.50");   // without this cycle's 10 km
    EXPECT_EQ(display.text("Label84"), "10.00");  // 10 l over 100 km
    EXPECT_EQ(display.text("Label54"), "keep");   // trip B has no distance
    EXPECT_EQ(display.text("Label34"), "200");    // 20 l at 10 l per 100 km
    // The tank trip itself does include this cycle: 100 + 10.
    EXPECT_EQ(display.text("Label82"), "110");
}

TEST_F(UpdateCycleTest, RangeKeepsItsTextWhileTheTankTripHasNoFuel) {
    writeStoreToday("[TripTank]\r\nTrip=0.4\r\nFuelLevel=30\r\n");
    display.seedText("Label34", "412");
    running();
    tick();
    // Without fuel the consumption is 0, and a range cannot be divided out of it, so the earlier
    // text stays and no error is reported.
    EXPECT_EQ(display.text("Label34"), "412");
    EXPECT_EQ(display.text("Label84"), "0.00");
    EXPECT_TRUE(report.messages.empty());
}

TEST_F(UpdateCycleTest, BadFuelRateStopsTheCycleAfterTheReadingsAdvanced) {
    writeStoreToday("[TripTank]\r\nFuelLevel=20\r\n");
    running("2");
    feed({{134, "10"}});
    tick();
    // The bad rate comes together with a new distance and a refuel, so the checks can tell which
    // steps run before the rate is converted and which after.
    feed({{86, "abc"}, {134, "30"}});
    board.SetPendingRefuel(10);
    EXPECT_EQ(tick(1000), 0);

    EXPECT_EQ(report.shown(),
              std::vector<std::string>{"'abc' is not a valid floating point value."});
    // The refuel before the failure is committed and not applied again.
    EXPECT_EQ(stored("TripTank", "FuelLevel"), 30);
    EXPECT_EQ(board.state.PendingRefuel, 0);
    // Nothing of this cycle is shown or written.
    EXPECT_EQ(display.text("Label26"), "10");
    EXPECT_EQ(stored("TripA", "Trip"), 10);
    // The previous distance has moved on to 30 although the 20 km were not stored, so those
    // kilometres are left out for good.
    EXPECT_EQ(board.state.cycle.PrevDistance, 30);
    // The engine-time reading stays at that of the last complete cycle, so the same new value
    // still counts as a change and can start the cycle again.
    EXPECT_EQ(board.state.live.EngineTimeReading, 1);

    // The same engine-time change runs the cycle again; the distance of the
    // failed cycle is not counted.
    feed({{86, "2"}});
    engineTime -= 1;
    tick(1000);
    EXPECT_EQ(stored("TripA", "Trip"), 10);
    // At 2 l/h one second gives 0.00056 l and two give 0.0011; both round to 0.001, which comes
    // off the 30.
    EXPECT_EQ(storedText("TripTank", "FuelLevel"), "29.999");
    EXPECT_EQ(report.messages.size(), 1u);
}

TEST_F(UpdateCycleTest, RefusedCommitKeepsTheRefuelForTheNextCycle) {
    writeStoreToday("[TripTank]\r\nFuelLevel=20\r\n");
    const std::string folder = std::filesystem::path(path).parent_path();
    running();
    board.SetPendingRefuel(10);
    // The store keeps the refuel entered; the refused cycle leaves it so.
    const std::string before = storeText();
    ASSERT_EQ(stored("TripTank", "PendingRefuel"), 10);
    {
        NoWriteOverride guard;
        chmod(folder.c_str(), 0555);
        tick();
        chmod(folder.c_str(), 0755);
    }
    EXPECT_EQ(report.shown(), std::vector<std::string>{"Unable to write to " + path + "."});
    EXPECT_EQ(board.state.PendingRefuel, 10);
    EXPECT_EQ(storeText(), before);

    engineTime -= 1;  // the failed change is seen again
    tick();
    EXPECT_EQ(stored("TripTank", "FuelLevel"), 30);
    EXPECT_EQ(board.state.PendingRefuel, 0);
    tick(1000);
    EXPECT_EQ(stored("TripTank", "FuelLevel"), 30);
    EXPECT_EQ(report.messages.size(), 1u);
}

// A failing disk may refuse to flush the folder after the new file is renamed
// into place: the file already holds the refuel, so it must not be added again
// by the next cycle. The driver is told once that the change may not survive
// a power cut.
TEST_F(UpdateCycleTest, RefuelInAFileWhoseFolderCannotBeFlushedIsCountedOnce) {
    writeStoreToday("[TripTank]\r\nFuelLevel=20\r\n");
    running();
    board.SetPendingRefuel(10);
    FailNextFolderFlushes(1);
    tick();
    ASSERT_EQ(FolderFlushesFailed(), 1);
    FailNextFolderFlushes(0);
    EXPECT_EQ(stored("TripTank", "FuelLevel"), 30);
    EXPECT_EQ(board.state.PendingRefuel, 0);
    EXPECT_TRUE(report.messages.empty());

    engineTime -= 1;
    tick();
    tick(1000);
    EXPECT_EQ(stored("TripTank", "FuelLevel"), 30);
}

// Runs a hook when the cycle shows a given field, that is, in the middle of
// the cycle, after its first writes.
class HookDisplay : public RecordingDisplay {
  public:
    void SetText(std::string_view field, std::string_view text) override {
        RecordingDisplay::SetText(field, text);
        // The text is recorded first, so the display log already holds the field when the hook
        // runs.
        if (field == hookField && hook) {
            hook();
        }
    }
    std::string hookField;
    std::function<void()> hook;
};

TEST_F(UpdateCycleTest, RefuelStaysPendingWhenOnlyTheFinalCommitFails) {
    writeStoreToday("[TripTank]\r\nFuelLevel=20\r\n");
    const std::string folder = std::filesystem::path(path).parent_path();
    HookDisplay hooked;
    Board cycling{BoardEnv{hooked, link, clock, store, report}};
    const auto send = [&](std::uint32_t id, const std::string& value) {
        const auto data = EncodeParameterRecord(value, "x,y");
        cycling.HandleRecord(id, data.data(), data.size());
    };
    send(11, "800");
    send(86, "0");
    send(131, "0");
    cycling.SetPendingRefuel(10);
    const std::string before = storeText();  // the refuel kept
    hooked.hookField = "Label26";
    hooked.hook = [&] { chmod(folder.c_str(), 0555); };
    {
        NoWriteOverride guard;
        send(87, "1");
        chmod(folder.c_str(), 0755);
    }
    EXPECT_EQ(report.shown(), std::vector<std::string>{"Unable to write to " + path + "."});
    EXPECT_EQ(cycling.state.PendingRefuel, 10);
    EXPECT_EQ(storeText(), before);

    hooked.hook = nullptr;
    clock.advance(1000);
    send(87, "1");
    clock.advance(1000);
    send(87, "2");
    EXPECT_EQ(stored("TripTank", "FuelLevel"), 30);
    EXPECT_EQ(cycling.state.PendingRefuel, 0);
    EXPECT_EQ(report.messages.size(), 1u);
}

// Refuels entered before a cycle runs count once each, as entered: they
// join, a full tank takes in every other, and an entry of nothing adds
// nothing. The store keeps the joined refuel until the cycle applies it.
TEST_F(UpdateCycleTest, RefuelsEnteredBeforeACycleJoinAndCountOnce) {
    const struct {
        const char* name;
        std::vector<std::pair<double, bool>> entered;
        const char* kept;
        const char* level;  // from 5
    } cases[] = {
        {"one", {{10, false}}, "10", "15"},
        {"two", {{10, false}, {5, false}}, "15", "20"},
        {"full tank after litres", {{10, false}, {36, true}}, "36", "36"},
        {"litres after a full tank", {{36, true}, {4, false}}, "36", "36"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeStoreToday("[TripTank]\r\nFuelLevel=5\r\n");
        board.state = {};
        running();
        for (const auto& [litres, full] : c.entered) {
            board.SetPendingRefuel(litres, full);
        }
        EXPECT_EQ(storedText("TripTank", "PendingRefuel"), c.kept);
        tick();
        EXPECT_EQ(storedText("TripTank", "FuelLevel"), c.level);
        EXPECT_EQ(storedText("TripTank", "PendingRefuel"), "<missing>");
        tick();
        EXPECT_EQ(storedText("TripTank", "FuelLevel"), c.level) << "the next cycle";
        EXPECT_EQ(board.state.PendingRefuel, 0);
    }
    EXPECT_TRUE(report.messages.empty());
}

// A refuel entered while no cycle can apply it (the link down) and the
// program then ended, or killed, at any moment: the store holds it until the
// cycle that applies it erases it in the same commit, so the next start
// applies it once, or not at all when that commit was made.
TEST_F(UpdateCycleTest, RefuelEnteredWhileNoCycleRunsIsAppliedOnceAfterARestart) {
    const struct {
        const char* name;
        bool appliedBeforeTheEnd;  // a cycle of the first run applied it
        bool refusedBeforeTheEnd;  // a cycle of the first run could not commit it
    } cases[] = {
        {"ended before any cycle", false, false},
        {"ended after the cycle that applied it", true, false},
        {"ended after a cycle whose commit was refused", false, true},
    };
    const std::string folder = std::filesystem::path(path).parent_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeStoreToday("[TripTank]\r\nFuelLevel=5\r\n");
        {
            TripStore firstStore{path};
            Board first{BoardEnv{display, link, clock, firstStore, report}};
            first.FormCreate();
            first.SetPendingRefuel(3);
            if (c.appliedBeforeTheEnd || c.refusedBeforeTheEnd) {
                feedTo(first, {{11, "800"}, {86, "0"}, {131, "0"}});
                NoWriteOverride guard;
                if (c.refusedBeforeTheEnd) {
                    chmod(folder.c_str(), 0555);
                }
                clock.advance(1000);
                feedTo(first, {{87, "1"}});
                chmod(folder.c_str(), 0755);
            }
        }
        TripStore againStore{path};
        Board again{BoardEnv{display, link, clock, againStore, report}};
        again.FormCreate();
        EXPECT_EQ(again.state.PendingRefuel, c.appliedBeforeTheEnd ? 0 : 3);
        feedTo(again, {{11, "800"}, {86, "0"}, {131, "0"}});
        for (int i = 0; i < 2; ++i) {
            clock.advance(1000);
            feedTo(again, {{87, std::to_string(10 + i)}});
        }
        EXPECT_EQ(storedText("TripTank", "FuelLevel"), "8");
        EXPECT_EQ(storedText("TripTank", "PendingRefuel"), "<missing>");
        EXPECT_EQ(again.state.PendingRefuel, 0);
    }
}

// A store that cannot keep the refuel is reported; the refuel still waits for
// the next cycle, which applies it once.
TEST_F(UpdateCycleTest, RefuelTheStoreCannotKeepIsReportedAndStillApplied) {
    writeStoreToday("[TripTank]\r\nFuelLevel=5\r\n");
    const std::string before = storeText();
    const std::string folder = std::filesystem::path(path).parent_path();
    running();
    {
        NoWriteOverride guard;
        chmod(folder.c_str(), 0555);
        board.SetPendingRefuel(4);
        chmod(folder.c_str(), 0755);
    }
    EXPECT_EQ(report.shown(), std::vector<std::string>{"Unable to write to " + path + "."});
    EXPECT_EQ(storeText(), before);
    EXPECT_EQ(board.state.PendingRefuel, 4);
    tick();
    tick();
    EXPECT_EQ(storedText("TripTank", "FuelLevel"), "9");
    EXPECT_EQ(report.messages.size(), 1u);
}

}  // namespace
}  // namespace tb::test
