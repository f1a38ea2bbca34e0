// SPDX-License-Identifier: GPL-3.0-or-later
// The logbook's rows against the real store in a temporary folder, for both
// builds: each reset writes one row from the figures the store held just
// before it, only after the commit, a logbook that cannot be written changes
// nothing else, and one another process holds locked does not hold the
// cycle up and loses no row.
#include <sys/stat.h>

#include "board_fixture.h"
#include "builds.h"
#include "lock_holder.h"
#include "logbook.h"
#include "logbook_file.h"
#include "logbook_pending.h"

namespace tb::test {
namespace {

using logbook::LogRow;

constexpr const char* kBefore =
    "[TripTotal]\r\nTrip=1234.5\r\nFuel=98.765\r\nEngineTime=4000\r\n"
    "[TripA]\r\nTrip=12.25\r\nFuel=1.5\r\nEngineTime=600\r\n"
    "[TripB]\r\nTrip=0.1\r\nFuel=0.007\r\nEngineTime=30\r\n"
    "[TripC]\r\nTrip=3\r\nFuel=0.25\r\nEngineTime=300\r\n"
    "[TripD]\r\nTrip=0\r\nFuel=0\r\nEngineTime=0\r\n"
    "[TripDay]\r\nDate=31.05.2024\r\nTrip=42.125\r\nFuel=3.333\r\nEngineTime=2400\r\n"
    "[TripMonth]\r\nDate=05.2024\r\nTrip=700.75\r\nFuel=50.001\r\nEngineTime=30000\r\n"
    "[TripTank]\r\nTrip=300.5\r\nFuel=20.25\r\nEngineTime=9000\r\nFuelLevel=-2\r\n";

class LogbookRows : public BoardFixture {
  protected:
    std::string logPath = logbook::LogbookPathFor(path);
    std::vector<std::string> warnings;

    std::vector<LogRow> rows() {
        if (!std::filesystem::exists(logPath)) {
            return {};
        }
        const auto c = logbook::ReadLogbook(logPath);
        EXPECT_TRUE(c.bad.empty());
        EXPECT_FALSE(c.tornTail);
        return c.rows;
    }

    // A board of the given build with the logbook as its observer.
    struct Logged {
        Logged(LogbookRows& t, const Build& b)
            : book(t.logPath, b.program, [&t](const std::string& m) { t.warnings.push_back(m); }),
              board(BoardEnv{t.display, t.link, t.clock, t.store, t.report, &book}, b.variant()) {}
        logbook::Logbook book;
        Board board;
    };

    void cycle(Board& b, const std::string& engineTimeReading) {
        clock.advance(1000);
        feedTo(b, {{87, engineTimeReading}});
    }
};

TEST_F(LogbookRows, MidnightAtTheMonthsEndClosesTheDayAndTheMonthFromTheirStoredFigures) {
    for (const Build& build : kBuilds) {
        SCOPED_TRACE(build.program);
        writeStore(kBefore);
        std::filesystem::remove(logPath);
        Logged logged(*this, build);
        clock.set({2024, 6, 1}, 0, 0, 7);
        feedTo(logged.board, {{11, "800"}, {86, "3.6"}, {131, "0"}, {134, "5"}});
        cycle(logged.board, "1");
        cycle(logged.board, "2");  // same day: no more rows
        const auto r = rows();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0], (LogRow{"day", "2024-06-01T00:00:08+00:00", "2024-05-31", "TripDay", "42.125",
                                "3.333", "2400", "7.91", "1234.5", "", "", "", build.program}));
        EXPECT_EQ(r[1], (LogRow{"month", "2024-06-01T00:00:08+00:00", "2024-05", "TripMonth", "700.75",
                                "50.001", "30000", "7.14", "1234.5", "", "", "", build.program}));
        EXPECT_TRUE(warnings.empty());
    }
}

// Figures edited by hand so far apart that the day's consumption is beyond
// any number: the row leaves it empty, and the logbook reads it back.
TEST_F(LogbookRows, FiguresBeyondANumberMakeARowTheReaderTakes) {
    writeStore(
        "[TripTotal]\r\nTrip=1234.5\r\n"
        "[TripDay]\r\nDate=31.05.2024\r\nTrip=1E-300\r\nFuel=1E300\r\nEngineTime=2400\r\n"
        "[TripMonth]\r\nDate=06.2024\r\n");
    std::filesystem::remove(logPath);
    Logged logged(*this, kBuilds[0]);
    clock.set({2024, 6, 1}, 0, 0, 7);
    feedTo(logged.board, {{11, "800"}, {86, "3.6"}, {131, "0"}, {134, "5"}});
    cycle(logged.board, "1");
    const auto r = rows();  // no bad line
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (LogRow{"day", "2024-06-01T00:00:08+00:00", "2024-05-31", "TripDay", "1E-300",
                            "1E300", "2400", "", "1234.5", "", "", "", "tripboard"}));
}

TEST_F(LogbookRows, RefuelRowHoldsTheTankBeforeAndBothLevels) {
    struct Case {
        double litres;
        bool full;
        const char* entered;
        const char* levelAfter;
    };
    for (const Build& build : kBuilds) {
        for (const Case& c : {Case{10, false, "10", "8"}, Case{36, true, "full", "34"},
                              Case{50, false, "50", "36"}}) {
            SCOPED_TRACE(std::string(build.program) + " " + c.entered);
            writeStore(kBefore);
            std::filesystem::remove(logPath);
            Logged logged(*this, build);
            clock.set({2024, 5, 31}, 18, 30, 0);
            feedTo(logged.board, {{11, "0"}});  // refuelled with the engine stopped
            logged.board.SetPendingRefuel(c.litres, c.full);
            cycle(logged.board, "1");
            const auto r = rows();
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0], (LogRow{"refuel", "2024-05-31T18:30:01+00:00", "", "TripTank", "300.5",
                                    "20.25", "9000", "6.74", "1234.5", "-2", c.entered,
                                    c.levelAfter, build.program}));
            EXPECT_EQ(storedText("TripTank", "FuelLevel"), c.levelAfter);
        }
    }
}

TEST_F(LogbookRows, EachResetButtonWritesItsTrip) {
    struct Case {
        void (Board::*click)();
        const char* section;
        const char* distance;
        const char* fuel;
        const char* engineTime;
        const char* consumption;
    };
    const Case cases[] = {{&Board::Button8Click, "TripA", "12.25", "1.5", "600", "12.24"},
                          {&Board::Button9Click, "TripB", "0.1", "0.007", "30", "7.00"},
                          {&Board::Button11Click, "TripC", "3", "0.25", "300", "8.33"},
                          {&Board::Button12Click, "TripD", "0", "0", "0", ""}};
    writeStore(kBefore);
    Logged logged(*this, kBuilds[0]);
    clock.set({2024, 5, 31}, 9, 15, 0);
    std::vector<LogRow> expected;
    for (const Case& c : cases) {
        (logged.board.*c.click)();
        expected.push_back({"trip", "2024-05-31T09:15:00+00:00", "", c.section, c.distance, c.fuel,
                            c.engineTime, c.consumption, "1234.5", "", "", "", "tripboard"});
    }
    EXPECT_EQ(rows(), expected);
}

// Runs a hook when the cycle shows a distance field: after the cycle's resets
// were made in the session, before its commit.
class HookDisplay : public RecordingDisplay {
  public:
    void SetText(std::string_view field, std::string_view text) override {
        RecordingDisplay::SetText(field, text);
        if (field == "Label26" && hook) {
            hook();
        }
    }
    std::function<void()> hook;
};

TEST_F(LogbookRows, FailedCommitWritesNoRowAndTheNextCommitWritesItOnce) {
    for (const Build& build : kBuilds) {
        SCOPED_TRACE(build.program);
        writeStore(kBefore);
        std::filesystem::remove(logPath);
        const std::string folder = std::filesystem::path(path).parent_path();
        HookDisplay hooked;
        logbook::Logbook book(logPath, build.program);
        Board b{BoardEnv{hooked, link, clock, store, report, &book}, build.variant()};
        clock.set({2024, 6, 1}, 0, 0, 1);
        feedTo(b, {{11, "800"}, {86, "0"}, {131, "0"}, {134, "1"}});
        b.SetPendingRefuel(10);
        const std::string kept = storeText();  // the store keeps the refuel entered
        hooked.hook = [&] { chmod(folder.c_str(), 0555); };
        report.messages.clear();
        {
            NoWriteOverride guard;
            feedTo(b, {{87, "1"}});
            chmod(folder.c_str(), 0755);
        }
        ASSERT_EQ(report.messages.size(), 1u);
        EXPECT_EQ(storeText(), kept);
        EXPECT_TRUE(rows().empty());

        hooked.hook = nullptr;
        for (const char* reading : {"1", "2", "3"}) {
            cycle(b, reading);
        }
        const auto r = rows();
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0].event, "refuel");
        EXPECT_EQ(r[0].levelAfter, "8");
        EXPECT_EQ(r[1].event, "day");
        EXPECT_EQ(r[1].distance, "42.125");
        EXPECT_EQ(r[2].event, "month");
        EXPECT_EQ(report.messages.size(), 1u);
    }
}

TEST_F(LogbookRows, FreshStoreClosesNothing) {
    Logged logged(*this, kBuilds[0]);
    feedTo(logged.board, {{11, "800"}, {86, "0"}, {131, "0"}});
    cycle(logged.board, "1");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(logPath));
}

// The same drive with no logbook, with one, and with one that cannot be
// written leaves the same store bytes and the same screen; the failing one
// says so once per lost row and the cycle goes on.
TEST_F(LogbookRows, AbsentOrFailingLogbookChangesNoByteAndNoField) {
    for (const Build& build : kBuilds) {
        SCOPED_TRACE(build.program);
        struct Run {
            std::vector<std::string> bytes;
            std::vector<std::string> screen;
        };
        const auto drive = [&](ResetObserver* observer) {
            writeStore(kBefore);
            display.log.clear();
            clock.set({2024, 5, 31}, 23, 59, 58);
            Board b{BoardEnv{display, link, clock, store, report, observer}, build.variant()};
            feedTo(b, {{11, "800"}, {86, "7.2"}, {131, "0"}, {84, "0"}, {134, "10"}});
            Run run;
            for (int i = 0; i < 6; ++i) {
                if (i == 2) {
                    b.SetPendingRefuel(25);
                }
                if (i == 4) {
                    b.Button9Click();
                }
                clock.advance(1000);
                clock.setToday(i < 2 ? CivilDate{2024, 5, 31} : CivilDate{2024, 6, 1});
                feedTo(b, {{134, std::to_string(10 + i)},
                           {84, std::to_string(i) + ".5"},
                           {87, std::to_string(i + 1)}});
                run.bytes.push_back(storeText());
            }
            run.screen = display.log;
            return run;
        };
        const Run plain = drive(nullptr);
        std::filesystem::remove(logPath);
        logbook::Logbook book(logPath, build.program,
                              [&](const std::string& m) { warnings.push_back(m); });
        const Run logged = drive(&book);
        EXPECT_EQ(logged.bytes, plain.bytes);
        EXPECT_EQ(logged.screen, plain.screen);
        EXPECT_EQ(rows().size(), 4u);  // refuel, day, month, trip B
        EXPECT_TRUE(warnings.empty());

        std::filesystem::remove(logPath);
        std::filesystem::create_directory(logPath);  // a folder where the file should be
        const Run failing = drive(&book);
        std::filesystem::remove(logPath);
        EXPECT_EQ(failing.bytes, plain.bytes);
        EXPECT_EQ(failing.screen, plain.screen);
        ASSERT_EQ(warnings.size(), 4u);
        EXPECT_EQ(warnings[0], std::string(build.program) +
                                   ": logbook row lost: Unable to write to " + logPath +
                                   ": it is not a regular file");
        warnings.clear();
        EXPECT_TRUE(report.messages.empty());
    }
}

// Another process holds the logbook locked over midnight at the month's
// end: the cycle goes on while the lock is still held (the holder is told
// to let go only afterwards), the day's and the month's rows wait in
// logbook.pending with one line said, the store moves on meanwhile, and
// once the lock is free they land in their order ahead of the next row,
// whichever comes next: this program's next reset, its next cycle, or the
// other program's first cycle.
TEST_F(LogbookRows, ADayClosedWhileAnotherProcessHoldsTheLogbookLandsWithTheNextAppend) {
    const std::string pendingPath = logbook::PendingPathFor(logPath);
    const LogRow earlier{"trip",     "2024-05-30T10:00:00",
                         "",         "TripA",
                         "1",        "0.1",
                         "60",       "10.00",
                         "1200",     "",
                         "",         "",
                         "tripboard"};
    enum class Next { Reset, Cycle, OtherProgram };
    struct Case {
        const char* name;
        Next next;
    };
    const Case cases[] = {{"this program's next reset", Next::Reset},
                          {"this program's next cycle", Next::Cycle},
                          {"the other program's first cycle", Next::OtherProgram}};
    for (const Build& build : kBuilds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(build.program) + ", then " + c.name);
            writeStore(kBefore);
            std::filesystem::remove(logPath);
            std::filesystem::remove(pendingPath);
            warnings.clear();
            logbook::AppendRows(logPath, {earlier});
            const std::string before = test::ReadWholeFile(logPath).value_or("");
            auto logged = std::make_unique<Logged>(*this, build);
            clock.set({2024, 6, 1}, 0, 0, 7);
            feedTo(logged->board, {{11, "800"}, {86, "3.6"}, {131, "0"}, {134, "5"}});
            {
                LockHolder holder(logPath);
                ASSERT_TRUE(holder.held());
                cycle(logged->board, "1");  // the day and the month close
                cycle(logged->board, "2");  // the store moves on
                EXPECT_EQ(test::ReadWholeFile(logPath), before);
                const auto pending = logbook::ReadPending(pendingPath);
                ASSERT_TRUE(pending.has_value());
                ASSERT_EQ(pending->waiting.size(), 2u);
                EXPECT_EQ(pending->waiting[0].event, "day");
                EXPECT_EQ(pending->waiting[1].event, "month");
                ASSERT_EQ(warnings.size(), 1u);
                EXPECT_EQ(warnings[0].rfind(std::string(build.program) +
                                                ": logbook rows waiting: " + logPath +
                                                " is locked by another program",
                                            0),
                          0u)
                    << warnings[0];
                EXPECT_TRUE(holder.Release()) << "the cycle waited for the holder to let go";
            }
            std::vector<std::string> events;
            switch (c.next) {
                case Next::Reset:
                    logged->board.Button8Click();
                    break;
                case Next::Cycle:
                    cycle(logged->board, "3");
                    break;
                case Next::OtherProgram: {
                    logged.reset();
                    Logged other(*this,
                                 build.program == kBuilds[0].program ? kBuilds[1] : kBuilds[0]);
                    feedTo(other.board, {{11, "800"}, {86, "3.6"}, {131, "0"}, {134, "5"}});
                    cycle(other.board, "3");
                    break;
                }
            }
            for (const LogRow& row : rows()) {
                events.push_back(row.event + " " + row.section);
            }
            std::vector<std::string> expected = {"trip TripA", "day TripDay", "month TripMonth"};
            if (c.next == Next::Reset) {
                expected.push_back("trip TripA");
            }
            EXPECT_EQ(events, expected);
            EXPECT_EQ(rows()[1].distance, "42.125");
            EXPECT_FALSE(std::filesystem::exists(pendingPath));
            EXPECT_EQ(warnings.size(), 1u);
            EXPECT_TRUE(report.messages.empty());
        }
    }
}

}  // namespace
}  // namespace tb::test
