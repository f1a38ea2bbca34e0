// SPDX-License-Identifier: GPL-3.0-or-later
// The window's event entries: start-up, buttons, failures at the boundary.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "board_fixture.h"
#include "commands.h"
#include "subscription.h"

namespace tb::test {
namespace {

// The order is watched from inside the sends, because the end state alone could not show it: the
// save goes out while the old increment still stands, and the window gets its size after the last
// subscription.
TEST_F(BoardTest, FormCreateSavesResetsSubscribesThenSizesTheWindow) {
    board.state.cycle.FuelIncrement = 5;
    std::vector<double> fuelAtSend;
    std::vector<int> widthAtSend;
    // Runs after the link has noted the command, so entry i of both vectors is what held while
    // command i was being handled.
    link.onSend = [&](std::int32_t) {
        fuelAtSend.push_back(board.state.cycle.FuelIncrement);
        widthAtSend.push_back(display.width);
    };
    board.FormCreate();

    std::vector<SentCommand> expected = {{CmdSave, 0}, {CmdRegister, 4242}};
    for (auto id : kSubscriptionList) {
        expected.push_back({CmdSubscribe, id});
    }
    EXPECT_EQ(link.sent, expected);
    EXPECT_EQ(fuelAtSend.front(), 5);  // zeroed after the save
    EXPECT_EQ(fuelAtSend.back(), 0);
    EXPECT_EQ(widthAtSend.back(), -1);  // sized last
    EXPECT_EQ(display.width, 1024);
    EXPECT_EQ(display.height, 600);
}

// The 0.01 is one second at 36 an hour: 36 / 3600. The tick 10 s after the save must add nothing;
// counting those 10 s would give 0.11, and adding the last increment once more would give 0.02.
TEST_F(BoardTest, SaveZeroesTheIncrementsSoALongIntervalAddsNoFuel) {
    writeStoreToday();
    running("36");
    tick();
    tick(1000);
    link.sent.clear();
    board.Button1Click();
    EXPECT_EQ(link.sent, (std::vector<SentCommand>{{CmdSave, 0}}));
    tick(10000);
    EXPECT_EQ(storedText("TripTotal", "Fuel"), "0.01");
}

TEST_F(BoardTest, WindowButtonsSendTheirCommands) {
    board.Button2Click();
    board.Button3Click();
    board.Button4Click();
    EXPECT_EQ(link.sent,
              (std::vector<SentCommand>{{CmdMinimize, 0}, {CmdRestore, 0}, {CmdUnload, 0}}));
}

// With a count of 3 the index runs from 0 to 2. A click at either end still writes the label and
// sends the command, with the index held.
TEST_F(BoardTest, TroubleCodeIndexStaysWithinTheCount) {
    feed({{89, "3", "Ошибки,шт"}});
    for (int i = 0; i < 5; ++i) {
        board.Button6Click();
    }
    EXPECT_EQ(display.logOf("text Label21"),
              (std::vector<std::string>{"text Label21=1", "text Label21=2", "text Label21=2",
                                        "text Label21=2", "text Label21=2"}));
    EXPECT_EQ(link.sent, (std::vector<SentCommand>{{CmdSelectTroubleCode, 1},
                                                   {CmdSelectTroubleCode, 2},
                                                   {CmdSelectTroubleCode, 2},
                                                   {CmdSelectTroubleCode, 2},
                                                   {CmdSelectTroubleCode, 2}}));
    link.sent.clear();
    board.Button5Click();
    board.Button5Click();
    board.Button5Click();
    EXPECT_EQ(display.text("Label21"), "0");
    EXPECT_EQ(link.sent, (std::vector<SentCommand>{{CmdSelectTroubleCode, 1},
                                                   {CmdSelectTroubleCode, 0},
                                                   {CmdSelectTroubleCode, 0}}));
}

TEST_F(BoardTest, NextTroubleCodeWithNoCodesStaysAtZero) {
    board.Button6Click();
    EXPECT_EQ(display.text("Label21"), "0");
    EXPECT_EQ(link.sent, (std::vector<SentCommand>{{CmdSelectTroubleCode, 0}}));
}

TEST_F(BoardTest, EachTripResetErasesItsOwnSectionOnly) {
    struct Case {
        void (Board::*button)();
        std::string section;
    };
    const Case cases[] = {{&Board::Button8Click, "TripA"},
                          {&Board::Button9Click, "TripB"},
                          {&Board::Button11Click, "TripC"},
                          {&Board::Button12Click, "TripD"}};
    for (const auto& c : cases) {
        // kept is the same text without the section being reset, so the comparison is byte for
        // byte and shows any harm to a neighbouring section.
        std::string file, kept;
        for (auto section : kTripCounterSet) {
            const std::string lines =
                "[" + std::string(section) + "]\r\nTrip=1\r\nFuel=2\r\nEngineTime=3\r\n";
            file += lines;
            if (section != c.section) {
                kept += lines;
            }
        }
        writeStore(file);
        (board.*c.button)();
        EXPECT_EQ(storeText(), kept) << c.section;
    }
    EXPECT_TRUE(report.messages.empty());
}

TEST_F(BoardTest, TripResetThatCannotWriteIsReportedAndChangesNothing) {
    writeStore("[TripA]\r\nTrip=1\r\n");
    const std::string folder = std::filesystem::path(path).parent_path();
    {
        // The guard comes before the click because root's override would let the write into a 0555
        // folder succeed. The mode goes back to 0755 so that the temporary directory can be
        // cleared afterwards.
        NoWriteOverride guard;
        chmod(folder.c_str(), 0555);
        board.Button8Click();
        chmod(folder.c_str(), 0755);
    }
    EXPECT_EQ(report.shown(), std::vector<std::string>{"Unable to write to " + path + "."});
    EXPECT_EQ(storeText(), "[TripA]\r\nTrip=1\r\n");
}

// 99999999999 does not fit a 32-bit integer, which ends at 2147483647. Neither failure blocks the
// board: the rate record that follows is answered 1.
TEST_F(BoardTest, FailedRecordIsAnsweredAsFarAsItGot) {
    EXPECT_EQ(feed({{2, "abc"}}), 0);
    EXPECT_EQ(feed({{89, "99999999999"}}), 1);  // answered before the count fails
    EXPECT_EQ(feed({{86, "4.5"}}), 1);
    EXPECT_EQ(report.shown(),
              (std::vector<std::string>{"'abc' is not a valid integer value.",
                                        "'99999999999' is not a valid integer value."}));
}

TEST_F(BoardTest, CycleArrivingWhileTheReportIsOpenRunsNormally) {
    writeStoreToday();
    running("2");
    tick();
    feed({{86, "abc"}});
    report.whileOpen = [&] {
        // Only the first report feeds records; a report raised by the inner cycle must not start
        // another round.
        if (report.messages.size() == 1) {
            clock.advance(1000);
            // engineTime is not raised here. The failed cycle did not keep its reading, so the
            // same value still counts as a change. One second at 2 an hour is 2 / 3600 = 0.00056,
            // which rounds to 0.001.
            feed({{86, "2"}, {134, "7"}, {87, std::to_string(engineTime)}});
        }
    };
    tick(1000);
    EXPECT_EQ(report.messages.size(), 1u);
    EXPECT_EQ(stored("TripTotal", "Trip"), 7);
    EXPECT_EQ(storedText("TripTotal", "Fuel"), "0.001");
    EXPECT_EQ(board.state.live.EngineTimeReading, engineTime);
}

// No record 11 has come, so the engine counts as stopped and the tick sends a save. A running
// engine's cycle then arrives inside that send. The level must end at 20 + 10 = 30; a refuel
// applied by both cycles would give 40.
TEST_F(BoardTest, RecordDuringTheStoppedEnginesSaveDoesNotRefuelTwice) {
    writeStoreToday("[TripTank]\r\nFuelLevel=20\r\n");
    feed({{86, "0"}, {131, "0"}});
    board.SetPendingRefuel(10);
    bool nested = false;
    link.onSend = [&](std::int32_t code) {
        if (code == CmdSave && !nested) {
            nested = true;
            feed({{11, "800"}, {87, "99"}});
        }
    };
    tick();
    EXPECT_TRUE(nested);
    EXPECT_EQ(stored("TripTank", "FuelLevel"), 30);
    EXPECT_EQ(board.state.PendingRefuel, 0);
    EXPECT_EQ(report.shown(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tb::test
