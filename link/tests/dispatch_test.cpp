// SPDX-License-Identifier: GPL-3.0-or-later
// OnServerData and the standard table: what every parameter shows, keeps and
// answers, and how far a record gets when its value does not convert.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cp1251.h"
#include "dispatch.h"
#include "failure.h"
#include "fake_clock.h"
#include "recording_display.h"

namespace tb::test {
namespace {

using Lines = std::vector<std::string>;

// Answer and error are kept side by side because they are independent: a record can set its answer
// and still throw, as id 89 does with an oversized count.
struct Outcome {
    std::int32_t answer = 0;
    std::string error;  // UTF-8; empty when the record went through
};

// gtest builds a new fixture for each test, so nothing carries over from one test to the next.
// Within a test, though, readings, display and clock persist from one feed to the next, and
// several tests and table rows depend on that.
class Dispatch : public ::testing::Test {
  protected:
    // One record as the server sends it; value and descriptor are UTF-8 here.
    Outcome feed(std::uint32_t id, const std::string& value, const std::string& descriptor = "") {
        // The handlers work on CP1251 bytes, so the UTF-8 literals are converted first. This
        // happens before the try block: a failure here would escape the helper instead of being
        // reported as the record's own error.
        const ParameterRecord record{id, Utf8ToCp1251(value), Utf8ToCp1251(descriptor)};
        Outcome out;
        try {
            // The answer goes straight into out, which is declared before the try. Whatever the
            // handler wrote before throwing is therefore still returned to the test.
            OnServerData(env, table, record, out.answer);
        } catch (const Failure& e) {
            // The message may quote the record's value in CP1251, such as 'нет', so it is
            // converted back before it is compared with UTF-8 literals.
            out.error = Cp1251ToUtf8(e.what());
        }
        return out;
    }

    // The texts and bars the handler itself wrote, past the prologue's Label23.
    Lines written() const {
        Lines lines;
        for (const auto& line : display.log) {
            // rfind with position 0 can match at the start of the line and nowhere else, so this
            // is a prefix test. The '=' belongs to the prefix, and a handler that wrote Label23
            // itself would be filtered out as well.
            if (line.rfind("text Label23=", 0) == 0 || line.rfind("move ", 0) == 0)
                continue;
            lines.push_back(line);
        }
        return lines;
    }

    LiveReadings live;
    ConsumptionSlots consumption{};
    RecordingDisplay display;
    FakeClock clock;
    int cycles = 0;
    // Members are initialised in the order they are declared, so live, consumption, display and
    // clock must stay above env, which is built from them. Handlers change these same objects,
    // which is why tests can read results directly from the fixture. The default callback just
    // counts cycles; some tests replace it through env.updateTrips.
    DispatchEnv env{live, consumption, display, clock, [this] { ++cycles; }};
    DispatchTable table = DispatchTable::Standard();
};

TEST_F(Dispatch, EveryRecordRunsThePrologueWhateverItsId) {
    // The ids mix ones that answer 1 (1 and 56) with ones that answer 0 (137 and 4711), so the
    // prologue is shown not to depend on a handler being found.
    for (const std::uint32_t id : {1u, 56u, 137u, 4711u}) {
        // The state is spoiled again before each id; otherwise the second pass would succeed on
        // what the first one left behind.
        live.SilentTicks = 7;
        display.left = display.top = 300;
        // The display lives through the whole loop, so the move is counted from a snapshot rather
        // than from zero.
        const int moves = display.moves;
        feed(id, "1");
        EXPECT_EQ(live.SilentTicks, 0) << id;
        EXPECT_EQ(display.text("Label23"), "Есть коннект") << id;
        EXPECT_EQ(display.moves, moves + 1) << id;
        EXPECT_EQ(display.left, 0) << id;
        EXPECT_EQ(display.top, 0) << id;
    }
}

// Every id with a good value: the fields written in order, and the answer.
TEST_F(Dispatch, GoodValuesShowTheirFieldsAndAnswer) {
    // The rows run in order on one fixture, so a row may depend on the readings left by an earlier
    // one. The descriptor holds a name and a unit around a comma: "Пробег,км" with 12345.6 shows
    // "Пробег 12345.6 км", while "Расход" without a comma shows "-" where the unit would be.
    const struct {
        std::uint32_t id;
        // "abc" is a good value for ids 56 and 132: they answer 1 without converting or showing
        // it.
        const char* value;
        const char* descriptor;
        Lines written;
        // The zeros belong to the last three rows. Id 137 has no entry in the standard table, and
        // such a record ends quietly with 0 rather than with an error.
        std::int32_t answer;
    } cases[] = {
        {1, "57", "", {"text Label102=57", "bar ProgressBar4=57"}, 1},
        {2,
         "90",
         "",
         {"bar ProgressBar1=90", "text Label41=90", "color ProgressBar1=0x00FF0000"},
         1},
        {11, "2400", "", {"text Label103=2400", "bar ProgressBar5=2400"}, 1},
        {56, "abc", "", {}, 1},
        {80, "12", "", {"text Label1=12"}, 1},
        {81, "75", "", {"bar ProgressBar2=75", "text Label42=75"}, 1},
        {82, "33", "", {"bar ProgressBar3=33", "text Label43=33"}, 1},
        {83, "4", "", {"text Label47=4"}, 1},
        {84,
         "1.5",
         "Расход топлива,л",
         {"text Label13=Расход топлива 1.5 л", "text Label31=1.5", "text Label32=45"},
         1},
        {85,
         "0.25",
         "Расход на стоянке,л",
         {"text Label14=Расход на стоянке 0.25 л", "text Label30=0.25"},
         1},
        {86, "3.2", "", {"text Label24=3.2"}, 1},
        {87, "100", "", {}, 1},
        {88, "5", "", {"text Label25=D", "visible Label35=0"}, 1},
        {89, "3", "Ошибок,шт", {"text Label19=Ошибок 3 шт"}, 1},
        // The count of the row before shows the code.
        {90, "0301 01", "Ошибка,код", {"text Label20=Ошибка P0301 (А) код"}, 1},
        {129, "12.5", "", {}, 1},
        {131, "7.4", "Расход,л/100км", {"text Label16=Расход 7.4 л/100км", "text Label48=7.4"}, 1},
        // The short-term consumption is kept as text, never converted.
        {131, "---", "Расход", {"text Label16=Расход --- -", "text Label48=---"}, 1},
        {132, "abc", "", {}, 1},
        {134, "12345.6", "Пробег,км", {"text Label12=Пробег 12345.6 км"}, 1},
        {137, "1", "", {}, 0},
        {0, "1", "", {}, 0},
        {4711, "1", "", {}, 0},
    };
    for (const auto& c : cases) {
        // Only the log is emptied. The readings stay, and so does the trouble code count that id
        // 90 needs.
        display.log.clear();
        const Outcome out = feed(c.id, c.value, c.descriptor);
        EXPECT_EQ(out.error, "") << c.id;
        EXPECT_EQ(out.answer, c.answer) << c.id;
        // Comparing whole vectors checks the order of the writes and also that nothing extra was
        // written.
        EXPECT_EQ(written(), c.written) << c.id << " " << c.value;
    }
}

TEST_F(Dispatch, GoodValuesKeepTheReadingsTheCycleNeeds) {
    feed(1, "57");
    feed(11, "2400");
    feed(86, "3.2");
    feed(131, "7.4", "Расход,л/100км");
    feed(134, "12345.6", "Пробег,км");
    feed(89, "3", "Ошибок,шт");
    // Slot 0 of the consumption samples holds the current speed, which arrives with id 1.
    EXPECT_EQ(consumption[0], 57);
    EXPECT_EQ(live.EngineRpm, 2400);
    EXPECT_EQ(live.FuelRateText, "3.2");
    EXPECT_EQ(live.ShortTermText, "7.4");
    EXPECT_EQ(live.DistanceReading, 12345.6);
    EXPECT_EQ(live.TroubleCodeCount, 3);
}

// A value that does not convert ends the record at that step: what came before
// stays shown, the answer is 0 (89 had already answered 1) and the platform's
// message travels out.
TEST_F(Dispatch, ConversionFailureStopsAtItsStep) {
    const std::string notInt = " is not a valid integer value";
    const std::string notFloat = " is not a valid floating point value";
    // The expected lines show where each handler converts. Ids 1 and 11 write their label first,
    // so the bad text stays visible but the bar is not touched; ids 2, 81 and 82 convert first and
    // leave nothing. For id 84, "1,5" reaches Label13 and Label31 but not Label32, which needs the
    // number.
    const struct {
        std::uint32_t id;
        const char* value;
        const char* descriptor;
        Lines written;
        std::string error;
        std::int32_t answer;
    } cases[] = {
        {1, "abc", "", {"text Label102=abc"}, "'abc'" + notInt, 0},
        {1, "0.0", "", {"text Label102=0.0"}, "'0.0'" + notInt, 0},
        {2, "hot", "", {}, "'hot'" + notInt, 0},
        {11, "1e3", "", {"text Label103=1e3"}, "'1e3'" + notInt, 0},
        {81, "7 5", "", {}, "'7 5'" + notInt, 0},
        {82, "", "", {}, "''" + notInt, 0},
        {84,
         "1,5",
         "Расход топлива,л",
         {"text Label13=Расход топлива 1,5 л", "text Label31=1,5"},
         "'1,5'" + notFloat,
         0},
        {85,
         "нет",
         "Расход на стоянке,л",
         {"text Label14=Расход на стоянке нет л", "text Label30=нет"},
         "'нет'" + notFloat,
         0},
        {87, "12:30", "", {}, "'12:30'" + notFloat, 0},
        // The message names the collected digits, not the text.
        {88, "x99999999999y", "", {}, "'99999999999'" + notInt, 0},
        {89,
         "99999999999",
         "Ошибок,шт",
         {"text Label19=Ошибок 99999999999 шт"},
         "'99999999999'" + notInt,
         1},
        {129, "n/a", "", {}, "'n/a'" + notFloat, 0},
        {134, "12 345", "Пробег,км", {"text Label12=Пробег 12 345 км"}, "'12 345'" + notFloat, 0},
    };
    for (const auto& c : cases) {
        display.log.clear();
        const Outcome out = feed(c.id, c.value, c.descriptor);
        EXPECT_EQ(out.error, c.error) << c.id << " " << c.value;
        EXPECT_EQ(out.answer, c.answer) << c.id << " " << c.value;
        EXPECT_EQ(written(), c.written) << c.id << " " << c.value;
    }
}

TEST_F(Dispatch, FailedRecordsKeepTheOldReadings) {
    feed(11, "800");
    feed(134, "500", "Пробег,км");
    feed(87, "10");
    feed(89, "2", "Ошибок,шт");
    // The first engine time has already run one cycle, because 10 differs from the initial 0, so
    // the count is compared with this snapshot.
    const int cyclesBefore = cycles;
    feed(11, "fast");
    feed(134, "far", "Пробег,км");
    feed(87, "late");
    // These are all digits, but 12345678901 is above the 32-bit maximum of 2147483647, so the
    // conversion fails and the old count of 2 must survive.
    feed(89, "12345678901", "Ошибок,шт");
    EXPECT_EQ(live.EngineRpm, 800);
    EXPECT_EQ(live.DistanceReading, 500);
    EXPECT_EQ(live.EngineTimeReading, 10);
    EXPECT_EQ(live.TroubleCodeCount, 2);
    // "late" fails to convert before it can be compared with the old reading, so it does not count
    // as a change and starts no cycle.
    EXPECT_EQ(cycles, cyclesBefore);
}

// The values sit on both sides of each edge: 40 and 41, 98 and 99. The bar keeps its colour
// between records, so red at 99 straight after blue at 98 proves that red is written and not just
// left over.
TEST_F(Dispatch, EngineTemperatureBarIsBlueOnlyBetween41And98) {
    const struct {
        const char* value;
        std::uint32_t color;
    } cases[] = {{"-40", kRed}, {"40", kRed}, {"41", kBlue},
                 {"98", kBlue}, {"99", kRed}, {"120", kRed}};
    for (const auto& c : cases) {
        feed(2, c.value);
        // Comparing the colours as text makes a mismatch readable in the test output.
        EXPECT_EQ(ColorText(display.barColor("ProgressBar1")), ColorText(c.color)) << c.value;
    }
}

TEST_F(Dispatch, StandingStillClearsTheConsumptionSamples) {
    // "00", "-0" and " 0" all convert to the integer 0 and clear the samples, so the decision
    // rests on the converted number and not on the text being "0".
    const struct {
        const char* value;
        double speed;
        bool clears;
    } cases[] = {{"0", 0, true},  {"00", 0, true}, {"-0", 0, true},
                 {" 0", 0, true}, {"1", 1, false}, {"60", 60, false}};
    for (const auto& c : cases) {
        // A non-zero filler tells a cleared slot from an untouched one.
        consumption.fill(6.5);
        const Outcome out = feed(1, c.value);
        ASSERT_EQ(out.error, "") << c.value;
        EXPECT_EQ(consumption[0], c.speed) << c.value;
        // The loop starts at 1 because slot 0 receives the speed itself, whether or not the rest
        // is cleared.
        for (std::size_t i = 1; i < consumption.size(); ++i) {
            EXPECT_EQ(consumption[i], c.clears ? 0.0 : 6.5) << c.value << " slot " << i;
        }
    }
}

// "0.0" is zero in value but not an integer text. The label is written, then the conversion
// throws, so neither the bar nor the clearing of the samples is reached.
TEST_F(Dispatch, SpeedZeroPointZeroFailsBeforeTouchingBarOrSamples) {
    consumption.fill(6.5);
    const Outcome out = feed(1, "0.0");
    EXPECT_EQ(out.answer, 0);
    EXPECT_EQ(display.text("Label102"), "0.0");
    EXPECT_FALSE(display.hasBar("ProgressBar4"));
    for (const double slot : consumption)
        EXPECT_EQ(slot, 6.5);
}

TEST_F(Dispatch, EngineTimeChangeRunsTheCycleOnceWithThePreviousReading) {
    std::vector<double> seen;
    // Recording the reading from inside the cycle shows which value the cycle works with: the old
    // one, since the new one is stored after the callback returns.
    env.updateTrips = [&] { seen.push_back(live.EngineTimeReading); };
    const std::int64_t start = clock.now;

    feed(87, "100");
    // The first interval is measured from the epoch.
    EXPECT_EQ(live.TickInterval, start);
    EXPECT_EQ(live.LastTickTime, start);

    clock.advance(1500);
    EXPECT_EQ(feed(87, "100").answer, 1);
    // "1E2" converts to 100, the stored reading, so it is no change: readings are compared as
    // numbers. Neither repeat moves LastTickTime, which stays at start.
    EXPECT_EQ(feed(87, "1E2").answer, 1);
    EXPECT_EQ(live.TickInterval, start);

    clock.advance(2500);
    feed(87, "101");
    EXPECT_EQ(seen, (std::vector<double>{0, 100}));
    // 1500 and 2500 add up to 4000, because the repeated readings in between did not restart the
    // interval.
    EXPECT_EQ(live.TickInterval, 4000);
    EXPECT_EQ(live.LastTickTime, start + 4000);
    EXPECT_EQ(live.EngineTimeReading, 101);

    // A clock set back still gives a positive interval.
    clock.advance(-3000);
    feed(87, "102");
    // The clock now stands at start + 1000 while the last tick was at start + 4000; the difference
    // of -3000 is stored as 3000.
    EXPECT_EQ(live.TickInterval, 3000);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(Dispatch, FailingCycleLeavesTheEngineTimeReadingSoTheChangeIsSeenAgain) {
    feed(87, "100");
    // The counter starts after the first record, which still ran the fixture's own callback, so it
    // counts the failing runs alone.
    int runs = 0;
    env.updateTrips = [&] {
        ++runs;
        throw StoreWriteError("Unable to write to /nowhere/rashod.ini");
    };
    clock.advance(2000);
    const Outcome out = feed(87, "101");
    EXPECT_EQ(out.error, "Unable to write to /nowhere/rashod.ini");
    EXPECT_EQ(out.answer, 0);
    // The exception leaves the handler before the new reading is stored. With 100 still in place,
    // the second "101" counts as a change again and the cycle gets another try.
    EXPECT_EQ(live.EngineTimeReading, 100);
    // The tick time and interval are updated before the callback runs, so they survive its
    // failure. The retry therefore measures 1000 from this point, not 3000 from the last
    // successful cycle.
    EXPECT_EQ(live.LastTickTime, clock.now);
    EXPECT_EQ(live.TickInterval, 2000);

    clock.advance(1000);
    feed(87, "101");
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(live.TickInterval, 1000);
}

TEST_F(Dispatch, EngineTimeWithoutCycleStillKeepsTheReading) {
    // With no callback set, the handler skips the call but still updates the tick time and the
    // reading.
    env.updateTrips = nullptr;
    EXPECT_EQ(feed(87, "42.5").answer, 1);
    EXPECT_EQ(live.EngineTimeReading, 42.5);
    EXPECT_EQ(live.LastTickTime, clock.now);
}

TEST_F(Dispatch, SelectorShowsLowBitsAndOverdriveOffSign) {
    // 133 is 128 + 5: the low bits 5 give D, and the 128 bit turns the sign on. "0x85" is not read
    // as hexadecimal, which would also be 133. Its collected digits 085 make 85 = 64 + 16 + 4 + 1,
    // whose low four bits are again 5 but which lacks the 128 bit.
    const struct {
        const char* value;
        const char* shown;
        bool od;
    } cases[] = {{"133", "D", true}, {"5", "D", false}, {"0x85", "D", false},
                 {"128", "N", true}, {"1", "P", false}, {"8", "4/D", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(feed(88, c.value).answer, 1) << c.value;
        EXPECT_EQ(display.text("Label25"), c.shown) << c.value;
        EXPECT_EQ(display.visible("Label35"), c.od) << c.value;
    }
}

TEST_F(Dispatch, TroubleCodeShownOnlyWhileCodesAreCounted) {
    // "03" is padded to four digits after its letter, giving P0003. With a count of 0 the code is
    // left out but name and unit are still joined around it, hence the two spaces in "Ошибка
    // код". The record answers 1 even then.
    const struct {
        const char* count;
        const char* value;
        const char* shown;
    } cases[] = {
        {"2", "0301 01", "Ошибка P0301 (А) код"},
        {"2", "4123-06", "Ошибка C0123 (ПС) код"},
        {"2", "1234 08", "Ошибка 1234 код"},
        // Shorter texts give what there is: no status, or a short code word.
        {"2", "0301", "Ошибка P0301 код"},
        {"2", "03", "Ошибка P0003 код"},
        {"0", "0301 01", "Ошибка  код"},
        {"нет", "0301 01", "Ошибка  код"},
    };
    for (const auto& c : cases) {
        // The count has to be fed first, because the handler of id 90 reads it from the live
        // readings and not from its own record.
        feed(89, c.count, "Ошибок,шт");
        EXPECT_EQ(feed(90, c.value, "Ошибка,код").answer, 1) << c.value;
        EXPECT_EQ(display.text("Label20"), c.shown) << c.count << " " << c.value;
    }
}

TEST_F(Dispatch, OverriddenEntryReplacesOnlyItsId) {
    // The replacement captures nothing and reaches the display through the env it is handed, as a
    // handler in the table must.
    table.Set(132, [](DispatchEnv& e, const ParameterRecord& r, std::int32_t& answer) {
        e.display.SetText("Label49", r.value);
        answer = 1;
    });
    EXPECT_EQ(feed(132, "8.1").answer, 1);
    EXPECT_EQ(display.text("Label49"), "8.1");
    feed(83, "4");
    EXPECT_EQ(display.text("Label47"), "4");
    // Adding an entry for 132 must not make unknown ids findable: 137 still has none.
    EXPECT_EQ(table.Find(137), nullptr);
}

TEST_F(Dispatch, RecordNestedInTheCycleIsHandledBeforeTheOuterFinishes) {
    env.updateTrips = [&] {
        std::int32_t inner = 0;
        // The nested record gets an answer variable of its own, so it cannot overwrite the one the
        // outer record is still going to set.
        OnServerData(env, table, {2, "50", ""}, inner);
        EXPECT_EQ(inner, 1);
        // The outer record stores its reading after the cycle, so a nested record still sees the
        // old value, 0.
        EXPECT_EQ(live.EngineTimeReading, 0);
    };
    EXPECT_EQ(feed(87, "5").answer, 1);
    // This also proves that the callback ran; without it, the expectations inside the lambda could
    // be skipped unnoticed.
    EXPECT_EQ(display.text("Label41"), "50");
    EXPECT_EQ(live.EngineTimeReading, 5);
}

}  // namespace
}  // namespace tb::test
