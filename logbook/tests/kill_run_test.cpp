// SPDX-License-Identifier: GPL-3.0-or-later
// The logbook under SIGKILL: the board with its logbook, killed at random
// moments of a drive (100 times, LOGBOOK_KILLS for the long run) and started
// again on the same store. After every kill the logbook parses; at the end it
// holds exactly one row per reset the store committed, in their order: none
// missing (a kill between the store's commit and the row's append is made
// good by the next start), none twice and none for a reset that was not
// committed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "kill_schedule.h"
#include "logbook_file.h"
#include "logbook_pending.h"
#include "number_text.h"
#include "temp_dir.h"

namespace tb::test {
namespace {

namespace fs = std::filesystem;
using logbook::LogRow;

pid_t Start(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The committed cycles: the store's total distance, one km per cycle.
long Committed(const std::string& store) {
    std::ifstream in(store, std::ios::binary);
    std::string line;
    bool total = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] == '[') {
            total = line == "[TripTotal]";
        } else if (total && line.rfind("Trip=", 0) == 0) {
            return std::lround(ToFloat(line.substr(5)));
        }
    }
    return 0;
}

// Waits with a generous limit for a loaded machine (a guard, not a timing).
template <class F>
bool WaitLong(F done) {
    for (int i = 0; i < 6000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct Expected {
    std::string event, period, odometer, distance;
};

// Every reset that N committed cycles made, in their order.
std::vector<Expected> ResetsOf(long n) {
    std::vector<Expected> out;
    long sinceTrip = 0, sinceTank = 0;
    for (long c = 1; c <= n; ++c) {
        const std::string odometer = FloatText(static_cast<double>(c - 1));
        if (killrun::TripResetBefore(c) && sinceTrip > 0) {
            out.push_back({"trip", "", odometer, FloatText(static_cast<double>(sinceTrip))});
            sinceTrip = 0;
        }
        if (killrun::RefuelBefore(c)) {
            out.push_back({"refuel", "", odometer, FloatText(static_cast<double>(sinceTank))});
            sinceTank = 0;
        }
        if (c > 1) {
            const CivilDate was = killrun::DayOf(c - 1), is = killrun::DayOf(c);
            char day[16], month[16];
            std::snprintf(day, sizeof day, "%04d-%02d-%02d", was.year, was.month, was.day);
            std::snprintf(month, sizeof month, "%04d-%02d", was.year, was.month);
            if (!(was == is)) {
                out.push_back({"day", day, odometer, FloatText(double(killrun::kCyclesPerDay))});
            }
            if (was.month != is.month || was.year != is.year) {
                out.push_back({"month", month, odometer, ""});
            }
        }
        ++sinceTrip;
        ++sinceTank;
    }
    return out;
}

TEST(LogbookKillRun, EveryLogbookParsesAndHoldsOneRowPerCommittedReset) {
    const char* env = std::getenv("LOGBOOK_KILLS");
    const int kills = env ? std::atoi(env) : 100;
    TempDir dir;
    const std::string store = dir.file("tripboard/rashod.ini");
    const std::string logPath = logbook::LogbookPathFor(store);
    std::mt19937 random(20270131);
    const std::string pendingPath = logbook::PendingPathFor(logPath);
    int midDrive = 0;
    int inFlight = 0;  // kills that left a commit's rows to the next start
    for (int k = 0; k < kills; ++k) {
        const long before = Committed(store);
        const pid_t pid = Start({LOGBOOK_KILL_DRIVE, store});
        ASSERT_GT(pid, 0);
        // Mid-drive: after the first cycle this run commits, then anywhere
        // within the next few dozen.
        int status = 0;
        bool ended = false;
        const bool drove = WaitLong([&] {
                               ended = ended || ::waitpid(pid, &status, WNOHANG) == pid;
                               return ended || Committed(store) > before;
                           }) &&
                           Committed(store) > before;
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        const std::string how = WIFSIGNALED(status)
                                    ? "signal " + std::to_string(WTERMSIG(status))
                                    : "exit status " + std::to_string(WEXITSTATUS(status));
        ASSERT_TRUE(drove) << "run " << k << " committed no cycle; it ended by " << how;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "run " << k << " ended by " << how;
        midDrive += Committed(store) > before + 1;
        inFlight += fs::exists(pendingPath);
        if (fs::exists(logPath)) {
            const logbook::Contents c =
                logbook::ReadLogbook(logPath);  // throws if it does not parse
            ASSERT_TRUE(c.bad.empty())
                << "after run " << k << ": line " << c.bad[0].number << ": " << c.bad[0].why;
        }
    }
    // A last run that ends by itself, so every reset it starts is committed.
    const pid_t pid = Start({LOGBOOK_KILL_DRIVE, store, "30"});
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const long n = Committed(store);
    const std::vector<Expected> expected = ResetsOf(n);
    const logbook::Contents log = logbook::ReadLogbook(logPath);
    EXPECT_TRUE(log.bad.empty());
    ASSERT_EQ(log.rows.size(), expected.size()) << "rows against committed resets";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const LogRow& row = log.rows[i];
        SCOPED_TRACE("row " + std::to_string(i + 1) + ": " + row.event + " " + row.period + " at " +
                     row.odometer);
        EXPECT_EQ(row.event, expected[i].event);
        EXPECT_EQ(row.period, expected[i].period);
        EXPECT_EQ(row.odometer, expected[i].odometer);
        if (!expected[i].distance.empty()) {
            EXPECT_EQ(row.distance, expected[i].distance);
        }
    }
    EXPECT_FALSE(fs::exists(pendingPath));
    EXPECT_GT(expected.size(), 50u) << "the drive made too few resets to judge";
    EXPECT_GT(midDrive, kills / 2) << "too few kills came mid-drive";
    RecordProperty("kills", kills);
    RecordProperty("cycles", static_cast<int>(n));
    RecordProperty("resets", static_cast<int>(expected.size()));
    RecordProperty("rows", static_cast<int>(log.rows.size()));
    RecordProperty("kills_with_rows_in_flight", inFlight);
    std::printf(
        "%d kills, %ld cycles, %zu resets committed, %zu rows; %d kills left rows in "
        "flight to the next start\n",
        kills, n, expected.size(), log.rows.size(), inFlight);
}

}  // namespace
}  // namespace tb::test
