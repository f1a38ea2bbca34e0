// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>

#include "scenario.h"
#include "temp_dir.h"

namespace tb::sim {
namespace {

// Feeds drive scripts to ParseScenario and LoadScenario and checks the segments, temperature,
// codes and error texts that come back. ParseScenario takes the script itself, while LoadScenario
// takes a built-in drive's name or a file path and puts the path before the parser's message.
// Durations are written in seconds and kept in milliseconds. The built-in drives are held to
// length limits, and one of them to an order of segments.
TEST(Scenario, ParsesSegmentsFlagsCodesAndComments) {
    const Scenario s = ParseScenario(
        "# a drive\n"
        "ambient -5.5\r\n"
        "codes 0301:02 c100:0A\n"
        "\n"
        "off 2\n"
        "idle 1.5   # warm up\n"
        "\tdrive 30 50 od-off\n"
        "stop 0.25\n");
    EXPECT_DOUBLE_EQ(s.ambientC, -5.5);
    // The digits are hexadecimal in either case: c100:0A becomes 0xC100 with 0x0A.
    EXPECT_EQ(s.codes, (std::vector<TroubleCode>{{0x0301, 0x02}, {0xC100, 0x0A}}));
    EXPECT_EQ(s.segments, (std::vector<Segment>{{SegmentKind::Off, 2000, 0, false},
                                                {SegmentKind::Idle, 1500, 0, false},
                                                {SegmentKind::Drive, 30000, 50, true},
                                                {SegmentKind::Stop, 250, 0, false}}));
    // 2000 + 1500 + 30000 + 250 ms.
    EXPECT_EQ(s.DurationMs(), 33750);
}

TEST(Scenario, CodesWordAloneMeansNoStoredCodes) {
    EXPECT_TRUE(ParseScenario("codes\nidle 1\n").codes.empty());
}

// Lines are counted from 1. The last case names no line, since the lack of segments shows only
// once the whole text is read. A duration of 0 and one of -3 get different messages, and nan is
// refused as not a number.
TEST(Scenario, RejectsBadLinesNamingTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"idle 1\nfly 3\n", "line 2: unknown word: fly"},
        {"drive 10\n", "line 1: wrong number of fields for 'drive'"},
        {"idle 1 2\n", "line 1: wrong number of fields for 'idle'"},
        {"drive 10 50 fast\n", "line 1: unknown flag: fast"},
        {"idle ten\n", "line 1: duration is not a number: ten"},
        {"idle 0\n", "line 1: duration must be positive: 0"},
        {"idle -3\n", "line 1: duration out of range: -3"},
        {"idle nan\n", "line 1: duration is not a number: nan"},
        {"drive 5 250\n", "line 1: speed out of range: 250"},
        {"ambient 99\nidle 1\n", "line 1: ambient temperature out of range: 99"},
        {"codes 0301-02\nidle 1\n", "line 1: trouble code is not XXXX:SS: 0301-02"},
        {"codes 03G1:02\nidle 1\n", "line 1: trouble code is not XXXX:SS: 03G1:02"},
        {"# nothing\nambient 3\n", "the drive has no segments"},
    };
    for (const auto& c : cases) {
        try {
            ParseScenario(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ScenarioError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(Scenario, BuiltinDrivesParseAndMixedIsAboutFifteenMinutes) {
    for (const auto name : BuiltinScenarioNames()) {
        EXPECT_NO_THROW(LoadScenario(std::string(name))) << name;
    }
    const Scenario mixed = LoadScenario("mixed");
    // From 780000 to 1020000 ms.
    EXPECT_GE(mixed.DurationMs(), 13 * 60 * 1000);
    EXPECT_LE(mixed.DurationMs(), 17 * 60 * 1000);
    EXPECT_LT(LoadScenario("short").DurationMs(), 60 * 1000);
}

// The logbook's drive: short enough for a test, with an engine-off stop of
// several seconds between two stretches of driving, where the driver refuels.
TEST(Scenario, MidnightDriveHasAFuelStopBetweenTwoDrives) {
    const Scenario s = LoadScenario("midnight");
    EXPECT_LT(s.DurationMs(), 90 * 1000);
    // The flags latch in order: an Off segment counts only after a Drive and from 5000 ms up, and
    // each Drive after it sets droveAfter instead of droveBefore.
    bool droveBefore = false, stopped = false, droveAfter = false;
    for (const Segment& seg : s.segments) {
        if (seg.kind == SegmentKind::Drive) {
            (stopped ? droveAfter : droveBefore) = true;
        } else if (seg.kind == SegmentKind::Off && droveBefore && seg.durationMs >= 5000) {
            stopped = true;
        }
    }
    EXPECT_TRUE(droveBefore && stopped && droveAfter);
}

TEST(Scenario, LoadsAFileAndNamesItInErrors) {
    test::TempDir dir;
    const std::string good = dir.file("good.txt");
    // The temporary stream is destroyed at the end of the statement, so the text is on file before
    // LoadScenario opens it.
    std::ofstream(good) << "drive 10 40\n";
    EXPECT_EQ(LoadScenario(good).segments.size(), 1u);

    const std::string bad = dir.file("bad.txt");
    std::ofstream(bad) << "idle 1\nidle x\n";
    try {
        LoadScenario(bad);
        ADD_FAILURE();
    } catch (const ScenarioError& e) {
        EXPECT_EQ(std::string(e.what()), bad + ": line 2: duration is not a number: x");
    }
    // An unknown name and a path to no file both end in ScenarioError.
    EXPECT_THROW(LoadScenario("no-such-drive"), ScenarioError);
    EXPECT_THROW(LoadScenario(dir.file("missing.txt")), ScenarioError);
}

}  // namespace
}  // namespace tb::sim
