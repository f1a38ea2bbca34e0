// SPDX-License-Identifier: GPL-3.0-or-later
// The rolling samples, their charts and the average of the recent
// short-term consumption, as the end of each trip update cycle.
#include <string>
#include <vector>

#include "board_fixture.h"

namespace tb::test {
namespace {

// Starts each test with today's stamps in the store and the engine running at zero rate and zero
// consumption. A sample is then one short-term record followed by a tick, which runs the cycle
// that shifts the histories and redraws the charts.
class HistoriesTest : public BoardTest {
  protected:
    HistoriesTest() {
        writeStoreToday();
        display.windowColor = 0x00D8E9EC;
        running();
    }
    // One cycle per short-term text, the fuel rate unchanged.
    void cycles(const std::vector<std::string>& shortTerm) {
        for (const auto& s : shortTerm) {
            feed({{131, s}});
            tick();
        }
    }
    // The points a chart should hold for these samples, oldest first: x goes up in steps of 3, so
    // twenty samples lie at 3, 6 and so on up to 60.
    std::vector<SeriesPoint> points(const std::vector<double>& ys) {
        std::vector<SeriesPoint> out;
        for (std::size_t i = 0; i < ys.size(); ++i) {
            out.push_back({3.0 * static_cast<double>(i + 1), ys[i], kBlue});
        }
        return out;
    }
};

TEST_F(HistoriesTest, FirstCycleDrawsTwentyPointsWithTheNewestLast) {
    feed({{86, "2.5"}});
    cycles({"8.0"});
    std::vector<double> expected(20, 0.0);
    expected[19] = 2.5;
    EXPECT_EQ(display.series("Series2"), points(expected));
    expected[19] = 8.0;
    EXPECT_EQ(display.series("Series1"), points(expected));
    EXPECT_EQ(display.text("Label50"), "8.00");
    EXPECT_EQ(display.chartColor("Chart1"), 0x00D8E9EC);
    // The history is used from index 1 to 20 with the newest at 20, so chart point i shows history
    // entry i + 1.
    for (std::size_t i = 1; i < 20; ++i) {
        EXPECT_EQ(board.state.histories.RateHistory[i], 0) << i;
    }
    EXPECT_EQ(board.state.histories.RateHistory[20], 2.5);

    // The second cycle rebuilds both series from scratch.
    cycles({"8.0"});
    EXPECT_EQ(display.series("Series2").size(), 20u);
    EXPECT_EQ(display.series("Series2")[18].y, 2.5);
}

TEST_F(HistoriesTest, AverageCountsOnlyNonZeroSamples) {
    struct Case {
        std::vector<std::string> samples;
        const char* shown;
    };
    // Twenty samples: 6, eighteen zeros, 8. The average is 14 / 2 = 7.00; dividing by all twenty
    // would give 0.70.
    std::vector<std::string> sixZerosEight = {"6"};
    sixZerosEight.resize(19, "0");
    sixZerosEight.push_back("8");
    // Twenty-one samples, one more than the history holds, so the 100 is pushed out and only ones
    // are averaged.
    std::vector<std::string> oldestFallsOut = {"100"};
    oldestFallsOut.resize(21, "1");
    const Case cases[] = {
        {sixZerosEight, "7.00"},
        {{"2.5", "3.5"}, "3.00"},
        {oldestFallsOut, "1.00"},
        {{"0", "00.0"}, "00.0"},  // nothing to average: the text as it came
    };
    for (const auto& c : cases) {
        board.state.histories = {};
        cycles(c.samples);
        EXPECT_EQ(display.text("Label50"), c.shown) << c.samples.back();
    }
}

// After record 1 brings 0, the next average is 8.00; with 6 and 4 still held it would be 18 / 3 =
// 6.00. The rate samples stay: three cycles fill points 17 to 19, and point 17 still shows 3.
TEST_F(HistoriesTest, StandstillEmptiesTheShortTermSamplesOnly) {
    feed({{86, "3"}});
    cycles({"6", "4"});
    feed({{1, "0"}});
    cycles({"8"});
    EXPECT_EQ(display.text("Label50"), "8.00");
    EXPECT_EQ(display.series("Series2")[17].y, 3);
    EXPECT_EQ(display.series("Series1")[18].y, 0);
}

// The distance is already in the store when the empty text fails, but no chart has been cleared
// and the reading is not kept.
TEST_F(HistoriesTest, MissingRateTextStopsTheCycleAfterTheStoreIsWritten) {
    feed({{11, "800"}, {131, "8"}, {134, "12"}});
    board.state.live.FuelRateText.clear();
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(report.shown(), std::vector<std::string>{"'' is not a valid floating point value."});
    EXPECT_EQ(stored("TripTotal", "Trip"), 12);
    EXPECT_TRUE(display.logOf("clear").empty());
    EXPECT_EQ(board.state.live.EngineTimeReading, 0);
}

// The rate chart is drawn before the short-term text is converted, so the failure leaves Series1
// and the label untouched.
TEST_F(HistoriesTest, BadShortTermTextLeavesTheRateChartDrawn) {
    feed({{86, "1.5"}, {131, "abc"}});
    tick();
    EXPECT_EQ(report.shown(),
              std::vector<std::string>{"'abc' is not a valid floating point value."});
    EXPECT_EQ(display.series("Series2").size(), 20u);
    EXPECT_EQ(display.series("Series2")[19].y, 1.5);
    EXPECT_TRUE(display.logOf("clear Series1").empty());
    EXPECT_FALSE(display.hasText("Label50"));
}

}  // namespace
}  // namespace tb::test
