// SPDX-License-Identifier: GPL-3.0-or-later
// A kill at any point of a reset's commit leaves exactly one row per reset
// the store kept: the board with its logbook runs in a child process that
// ends at the chosen point (no destructor, no cleanup, as under SIGKILL),
// then the other build opens the same store and completes what was in
// flight. Real store, logbook and pending file in a temporary folder.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board_fixture.h"
#include "builds.h"
#include "csv.h"
#include "lock_holder.h"
#include "logbook.h"
#include "logbook_file.h"
#include "logbook_pending.h"

namespace tb::test {
namespace {

namespace fs = std::filesystem;
using logbook::LogRow;

// A refuel entered before midnight at the month's end: one commit makes
// three resets (tank, day, month).
constexpr const char* kBefore =
    "[TripTotal]\r\nTrip=1234.5\r\nFuel=98.765\r\nEngineTime=4000\r\n"
    "[TripDay]\r\nDate=31.05.2024\r\nTrip=42.125\r\nFuel=3.333\r\nEngineTime=2400\r\n"
    "[TripMonth]\r\nDate=05.2024\r\nTrip=700.75\r\nFuel=50.001\r\nEngineTime=30000\r\n"
    "[TripTank]\r\nTrip=300.5\r\nFuel=20.25\r\nEngineTime=9000\r\nFuelLevel=-2\r\n";

const Build& kFour = kBuilds[0];
const Build& kTwo = kBuilds[1];
// The build killed, and the one that starts next on the same store.
const std::pair<Build, Build> kKilledThenNext[] = {{kFour, kTwo}, {kTwo, kFour}};

LogRow Expected(const std::string& event, const std::string& program) {
    if (event == "refuel") {
        return {"refuel", "",       "",   "TripTank", "300.5", "20.25", "9000",
                "6.74",   "1234.5", "-2", "10",       "8",     program};
    }
    if (event == "day") {
        return {"day",  "",       "2024-05-31", "TripDay", "42.125", "3.333", "2400",
                "7.91", "1234.5", "",           "",        "",       program};
    }
    return {"month", "",       "2024-05", "TripMonth", "700.75", "50.001", "30000",
            "7.14",  "1234.5", "",        "",          "",       program};
}

// Where the child process ends.
enum class Phase {
    None,           // it runs to the end
    BeforeCommit,   // after the n-th reset's rows are kept, before the store's rename
    BeforeAppend,   // after the commit, before the n-th row is appended
    BeforeRemoval,  // after every row is appended, before the pending file is removed
};

// The logbook, with the child's end at the chosen point.
struct Dying : ResetObserver {
    Dying(logbook::Logbook& b, Phase p, std::size_t n) : book(b), phase(p), at(n) {}
    void BeforeCommit(const ResetEvent& e, std::string_view bytes) noexcept override {
        book.BeforeCommit(e, bytes);
        if (phase == Phase::BeforeRemoval) {
            kept = logbook::PendingPathFor(book.Path());
            fs::copy_file(kept, kept + ".saved", fs::copy_options::overwrite_existing);
        }
        if (phase == Phase::BeforeCommit && ++before == at) {
            ::_exit(0);
        }
    }
    void OnReset(const ResetEvent& e) noexcept override {
        if (phase == Phase::BeforeAppend && ++after == at) {
            ::_exit(0);
        }
        book.OnReset(e);
        if (phase == Phase::BeforeRemoval && ++after == at) {
            // The file as it stood between the last append and its removal.
            fs::rename(kept + ".saved", kept);
            ::_exit(0);
        }
    }
    void OnStoreOpen(const StoreAtOpen& s) noexcept override { book.OnStoreOpen(s); }

    logbook::Logbook& book;
    Phase phase;
    std::size_t at, before = 0, after = 0;
    std::string kept;
};

class LogbookPending : public BoardFixture {
  protected:
    std::string logPath = logbook::LogbookPathFor(path);
    std::string pendingPath = logbook::PendingPathFor(logPath);
    std::vector<std::string> warnings;

    // The store before the refuel at the month's end; no logbook yet.
    void startOver() {
        writeStore(kBefore);
        fs::remove(logPath);
        fs::remove(pendingPath);
        warnings.clear();
    }

    logbook::Logbook book(const Build& b) {
        return logbook::Logbook(logPath, b.program,
                                [this](const std::string& m) { warnings.push_back(m); });
    }

    // The refuel and the midnight cycle in a child that ends at the point,
    // having said `told` lines.
    void driveAndDie(const Build& b, Phase phase, std::size_t n, std::size_t told = 0) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto log = book(b);
            Dying dying(log, phase, n);
            Board board(BoardEnv{display, link, clock, store, report, &dying}, b.variant());
            clock.set({2024, 5, 31}, 23, 59, 50);
            feedTo(board, {{11, "800"}, {86, "3.6"}, {131, "0"}, {134, "5"}});
            board.SetPendingRefuel(10, false);
            clock.set({2024, 6, 1}, 0, 0, 7);
            feedTo(board, {{87, "1"}});
            ::_exit(report.messages.empty() && warnings.size() == told ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
    }

    // The other build's next cycle on the same store.
    void nextCycle(const Build& b) {
        auto log = book(b);
        Board board(BoardEnv{display, link, clock, store, report, &log}, b.variant());
        clock.set({2024, 6, 1}, 0, 0, 20);
        feedTo(board, {{11, "800"}, {86, "3.6"}, {131, "0"}, {134, "5"}});
        clock.advance(1000);
        feedTo(board, {{87, "2"}});
    }

    std::vector<LogRow> rowsWithoutTimes() {
        if (!fs::exists(logPath)) {
            return {};
        }
        const auto c = logbook::ReadLogbook(logPath);
        EXPECT_TRUE(c.bad.empty());
        EXPECT_FALSE(c.tornTail);
        auto rows = c.rows;
        for (auto& r : rows) {
            r.at.clear();
        }
        return rows;
    }
};

TEST_F(LogbookPending, KillAtAnyPointLeavesExactlyOneRowPerResetTheStoreKept) {
    struct Case {
        const char* name;
        Phase phase;
        std::size_t n;
        bool committed;  // whether the child's commit reached the store
    };
    const Case cases[] = {
        {"no kill", Phase::None, 0, true},
        {"after the first row is kept, before the commit", Phase::BeforeCommit, 1, false},
        {"after every row is kept, before the commit", Phase::BeforeCommit, 3, false},
        {"after the commit, before any append", Phase::BeforeAppend, 1, true},
        {"between the first and the second append", Phase::BeforeAppend, 2, true},
        {"before the last append", Phase::BeforeAppend, 3, true},
        {"after the last append, before the removal", Phase::BeforeRemoval, 3, true},
    };
    for (const Case& c : cases) {
        for (const auto& [killed, next] : kKilledThenNext) {
            SCOPED_TRACE(std::string(c.name) + ", " + killed.program + " then " + next.program);
            startOver();
            driveAndDie(killed, c.phase, c.n);
            const bool left = fs::exists(pendingPath);
            EXPECT_EQ(left, c.phase != Phase::None);
            if (left) {
                EXPECT_EQ(fs::status(pendingPath).permissions(),
                          fs::perms::owner_read | fs::perms::owner_write);
            }
            nextCycle(next);
            // A commit that never happened leaves its resets to the next
            // cycle, which makes the day's and the month's again; the
            // refuel entered in the killed program went with it.
            const std::vector<LogRow> expected =
                c.committed ? std::vector<LogRow>{Expected("refuel", killed.program),
                                                  Expected("day", killed.program),
                                                  Expected("month", killed.program)}
                            : std::vector<LogRow>{Expected("day", next.program),
                                                  Expected("month", next.program)};
            EXPECT_EQ(rowsWithoutTimes(), expected);
            EXPECT_FALSE(fs::exists(pendingPath));
            EXPECT_EQ(storedText("TripTank", "FuelLevel"), c.committed ? "8" : "-2");
            EXPECT_EQ(storedText("TripDay", "Date"), "01.06.2024");
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            EXPECT_TRUE(report.messages.empty());
        }
    }
}

// What the next session appends of a pending file's rows, by what the
// logbook holds after its length when the rows were kept: an append on a
// real file, under the logbook's lock.
TEST(LogbookPendingRows, OnlyTheRowsNotYetAppendedAreLeft) {
    TempDir dir;
    const std::string path = dir.file("logbook.csv");
    const LogRow a = Expected("refuel", "tripboard"), b = Expected("day", "tripboard");
    const std::string header = logbook::HeaderLine() + "\r\n";
    const std::string before = header + logbook::CsvLine(Expected("month", "x").Fields()) + "\r\n";
    const auto line = [](const LogRow& r) { return logbook::CsvLine(r.Fields()) + "\r\n"; };
    const LogRow w = Expected("month", "tripboard-ab"), other = Expected("day", "x");
    struct Case {
        const char* name;
        std::uint64_t length;
        std::string logbook;
        std::vector<LogRow> left;
        std::vector<LogRow> waiting = {};
        bool committed = true;
    };
    const Case cases[] = {
        {"nothing appended", before.size(), before, {a, b}},
        {"no logbook yet", 0, "", {a, b}},
        {"only the header of a new logbook", 0, header, {a, b}},
        {"the first row of a new logbook", 0, header + line(a), {b}},
        {"the first row", before.size(), before + line(a), {b}},
        {"the first row and a torn second", before.size(), before + line(a) + "day,20", {b}},
        {"both rows", before.size(), before + line(a) + line(b), {}},
        {"a logbook cut shorter since", before.size(), header, {a, b}},
        {"waiting rows, nothing appended", before.size(), before, {w, a, b}, {w}},
        {"the waiting rows appended", before.size(), before + line(w), {a, b}, {w}},
        {"the waiting rows and the first", before.size(), before + line(w) + line(a), {b}, {w}},
        {"another program's row, then the waiting one",
         before.size(),
         before + line(other) + line(w),
         {a, b},
         {w}},
        {"a commit never made: the waiting rows only", before.size(), before, {w}, {w}, false},
        {"a commit never made, the waiting rows appended",
         before.size(),
         before + line(w),
         {},
         {w},
         false},
        {"a row without its line end after them",
         before.size(),
         before + line(w) + logbook::CsvLine(other.Fields()),
         {w, a, b},
         {w}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const logbook::Pending p{logbook::VersionOf("store"), c.length, {a, b}, c.waiting};
        fs::remove(path);
        if (!c.logbook.empty()) {
            WriteWholeFile(path, c.logbook);
        }
        logbook::AppendRows(path, logbook::RowsOf(p, c.committed), std::chrono::milliseconds(0),
                            c.length);
        std::string expected = c.logbook.substr(0, logbook::KeptLength(c.logbook));
        if (expected.empty()) {
            expected = header;
        } else if (expected.back() != '\n' && !c.left.empty()) {
            expected += "\r\n";
        }
        for (const LogRow& r : c.left) {
            expected += line(r);
        }
        EXPECT_EQ(ReadWholeFile(path), expected);
    }
}

// A pending file that is not one, or is not a plain file, is dropped with
// one clear line; what it points to is never touched and no row is made.
TEST_F(LogbookPending, BadOrPlantedPendingFileIsDroppedAndNothingIsAppended) {
    const std::string target = dir.file("elsewhere");
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"garbage",
         [&] { std::ofstream(pendingPath, std::ios::binary) << "not\r\na pending\r\n"; }},
        {"a symbolic link", [&] { fs::create_symlink(target, pendingPath); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeStore(kBefore);
        std::ofstream(target, std::ios::binary) << "tripboard logbook pending\r\n";
        fs::remove(logPath);
        fs::remove(pendingPath);
        warnings.clear();
        c.plant();
        auto log = book(kFour);
        Board b(BoardEnv{display, link, clock, store, report, &log});
        clock.set({2024, 5, 31}, 12);
        feedTo(b, {{11, "800"}, {86, "3.6"}, {131, "0"}, {134, "5"}});
        clock.advance(1000);
        feedTo(b, {{87, "1"}});
        EXPECT_FALSE(fs::exists(fs::symlink_status(pendingPath)));
        EXPECT_FALSE(fs::exists(logPath));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("logbook.pending"), std::string::npos) << warnings[0];
        EXPECT_EQ(std::filesystem::file_size(target), 27u);  // untouched
        EXPECT_TRUE(report.messages.empty());
    }
}

// Rows kept out by another process's lock wait in the pending file, with
// the waiting rows first and rows of any kind (line ends in a field too) as
// the logbook has them.
TEST_F(LogbookPending, WaitingRowsKeepTheirPlaceInThePendingFile) {
    writeStore(kBefore);
    LogRow quoted = Expected("day", "tripboard");
    quoted.period = "31.05\r\n2024";
    const logbook::Pending p{logbook::VersionOf("store"),
                             77,
                             {Expected("month", "tripboard")},
                             {Expected("refuel", "tripboard-ab"), quoted}};
    logbook::WritePending(pendingPath, p);
    const auto read = logbook::ReadPending(pendingPath);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->store, p.store);
    EXPECT_EQ(read->logbookLength, 77u);
    EXPECT_EQ(read->waiting, p.waiting);
    EXPECT_EQ(read->rows, p.rows);
}

// The program is killed while the rows of its commit wait for a lock
// another process holds: the next start appends them once the lock is free
// (not while it is held), and a start after a kill that came between their
// append and the file's removal appends none of them again.
TEST_F(LogbookPending, RowsWaitingForTheLockOutliveAKillAndLandOnce) {
    struct Case {
        const char* name;
        bool heldAtTheNextStart;
    };
    const Case cases[] = {{"free at the next start", false},
                          {"still held at the next start", true}};
    for (const Case& c : cases) {
        for (const auto& [killed, next] : kKilledThenNext) {
            SCOPED_TRACE(std::string(c.name) + ", " + killed.program + " then " + next.program);
            startOver();
            logbook::AppendRows(logPath, {Expected("month", "earlier")});
            auto holder = std::make_unique<LockHolder>(logPath);
            ASSERT_TRUE(holder->held());
            driveAndDie(killed, Phase::None, 0, 1);  // says that the rows wait
            ASSERT_TRUE(fs::exists(pendingPath));
            EXPECT_EQ(logbook::ReadPending(pendingPath)->waiting.size(), 3u);
            if (c.heldAtTheNextStart) {
                nextCycle(next);
                EXPECT_EQ(rowsWithoutTimes().size(), 1u);
                EXPECT_EQ(logbook::ReadPending(pendingPath)->waiting.size(), 3u);
            }
            EXPECT_TRUE(holder->Release());
            holder.reset();
            const std::string kept = pendingPath + ".kept";
            fs::copy_file(pendingPath, kept);
            nextCycle(next);
            const std::vector<LogRow> expected = {
                Expected("month", "earlier"), Expected("refuel", killed.program),
                Expected("day", killed.program), Expected("month", killed.program)};
            EXPECT_EQ(rowsWithoutTimes(), expected);
            EXPECT_FALSE(fs::exists(pendingPath));
            fs::rename(kept, pendingPath);  // as a kill before its removal leaves it
            nextCycle(killed);
            EXPECT_EQ(rowsWithoutTimes(), expected);
            EXPECT_FALSE(fs::exists(pendingPath));
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            EXPECT_TRUE(report.messages.empty());
        }
    }
}

}  // namespace
}  // namespace tb::test
