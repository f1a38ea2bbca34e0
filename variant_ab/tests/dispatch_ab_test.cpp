// SPDX-License-Identifier: GPL-3.0-or-later
// The two-trip build's own parameter handlers, against the shared ones.
#include "commands.h"
#include "two_trip_fixture.h"

namespace tb::test {
namespace {

using TwoTripDispatchTest = TwoTripTest;

// Slots start at 7, so a cleared one reads 0 and an untouched one 7. "12.5" would fail an integer
// conversion, and "00" shows that standing still is judged by the number, not the text. "fast"
// fails before the handler assigns anything: the answer is 0, slot 0 keeps its 7 and one message
// is reported.
TEST_F(TwoTripDispatchTest, SpeedTakesAnyNumberAndTouchesNoFieldOrBar) {
    struct Case {
        const char* value;
        std::int32_t answer;
        double slot0;
        bool cleared;
    };
    for (const Case c : {Case{"0.0", 1, 0, true}, Case{"12.5", 1, 12.5, false},
                         Case{"00", 1, 0, true}, Case{"fast", 0, 7, false}}) {
        SCOPED_TRACE(c.value);
        auto& slots = board.state.histories.ConsumptionHistory;
        slots.fill(7);
        // Messages are counted per case, so those of the case before must go.
        report.messages.clear();
        EXPECT_EQ(feed({{1, c.value}}), c.answer);
        EXPECT_EQ(slots[0], c.slot0);
        EXPECT_EQ(slots[1], c.cleared ? 0 : 7);
        EXPECT_EQ(slots[20], c.cleared ? 0 : 7);
        EXPECT_EQ(report.messages.size(), c.answer == 1 ? 0u : 1u);
    }
    EXPECT_FALSE(display.hasText("Label102"));
    EXPECT_FALSE(display.hasBar("ProgressBar4"));
    EXPECT_EQ(report.shown().at(0), "'fast' is not a valid floating point value.");
}

TEST_F(TwoTripDispatchTest, EngineSpeedOnlyKeepsTheReading) {
    EXPECT_EQ(feed({{11, "2400"}}), 1);
    EXPECT_EQ(board.state.live.EngineRpm, 2400);
    // The conversion fails before the assignment, so the earlier 2400 stands.
    EXPECT_EQ(feed({{11, "800.5"}}), 0);
    EXPECT_EQ(board.state.live.EngineRpm, 2400);
    EXPECT_EQ(report.shown().at(0), "'800.5' is not a valid integer value.");
    EXPECT_FALSE(display.hasText("Label103"));
    EXPECT_FALSE(display.hasBar("ProgressBar5"));
}

TEST_F(TwoTripDispatchTest, FuelUsedIsShownCostedAndKeptForTheCycle) {
    EXPECT_EQ(feed({{84, "1.5", "Израсходовано,л"}}), 1);
    EXPECT_EQ(display.text("Label13"), "Израсходовано 1.5 л");
    EXPECT_EQ(display.text("Label31"), "1.5");
    // 1.5 times kFuelPrice must give 45, which pins the price at 30.
    EXPECT_EQ(display.text("Label32"), "45");
    EXPECT_EQ(board.state.live.FuelUsedReading, 1.5);

    // A text that is no number stops at the cost: the reading stays.
    EXPECT_EQ(feed({{84, "n/a"}}), 0);
    // The handler puts the raw text in Label31 before it converts, so this field has already
    // changed when the failure leaves the cost alone.
    EXPECT_EQ(display.text("Label31"), "n/a");
    EXPECT_EQ(display.text("Label32"), "45");
    EXPECT_EQ(board.state.live.FuelUsedReading, 1.5);
}

TEST_F(TwoTripDispatchTest, AverageConsumptionShownHereAndIgnoredByTheFourTripBuild) {
    EXPECT_EQ(feed({{132, "7.35"}}), 1);
    EXPECT_EQ(display.text("Label49"), "7.35");

    // The second board shares link, clock, store and report but has its own display, so the log
    // compared below holds its calls alone: 132 is answered with 1, yet no consumption field is
    // written.
    RecordingDisplay fourTripDisplay;
    Board fourTrip{BoardEnv{fourTripDisplay, link, clock, store, report}};
    EXPECT_EQ(feedTo(fourTrip, {{132, "7.35"}}), 1);
    EXPECT_FALSE(fourTripDisplay.hasText("Label49"));
    EXPECT_EQ(fourTripDisplay.log,
              (std::vector<std::string>{"text Label23=Есть коннект", "move 0,0"}));
}

TEST_F(TwoTripDispatchTest, OtherIdsAreHandledAsInTheFourTripBuild) {
    // TwoTripDispatch sets no handler for 2, 81 or 137, so these go through the standard table.
    EXPECT_EQ(feed({{2, "99"}, {81, "70"}}), 1);
    EXPECT_EQ(display.barColor("ProgressBar1"), kRed);
    EXPECT_EQ(display.text("Label42"), "70");
    EXPECT_EQ(feed({{137, "1"}}), 0);
}

TEST_F(TwoTripDispatchTest, FormCreateSavesThenSubscribesAndKeepsTheDesignedSize) {
    board.FormCreate();
    const auto codes = link.codes();
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0], CmdSave);
    EXPECT_EQ(codes[1], CmdRegister);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CmdSubscribe), 20);
    EXPECT_EQ(display.width, -1);
    EXPECT_EQ(display.height, -1);

    // Drops the start-up commands, so the exact comparison sees only what the click sends.
    link.sent.clear();
    board.Button1Click();
    EXPECT_EQ(link.codes(), (std::vector<std::int32_t>{CmdSave}));
}

}  // namespace
}  // namespace tb::test
