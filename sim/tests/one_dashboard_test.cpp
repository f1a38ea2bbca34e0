// SPDX-License-Identifier: GPL-3.0-or-later
// One dashboard per store: the real programs, offscreen, against the real
// simulator. A dashboard of either build started on a store that another
// keeps does not connect and does not count: it names the program and
// process that keep the store, asks that one to the front and ends with
// status 3. The lock goes with its holder however it ends, is named for the
// store and not for a path to it, and is a private file that a planted link
// cannot redirect.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "link_directory.h"
#include "temp_dir.h"

namespace tb::test {
namespace {

namespace fs = std::filesystem;

constexpr int kStoreKept = 3;

// Polls a condition with a limit far above any loaded machine (a guard that
// keeps a broken run from hanging, not a timing).
bool WaitUntil(const std::function<bool()>& done, int limitMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string ProgramPath(const std::string& name) {
    return name == "tripboard" ? TRIPBOARD_PROGRAM : TRIPBOARD_AB_PROGRAM;
}

// A data folder (the store's home) and the simulator that every dashboard
// of the test talks to, logging each command it takes.
class Bench {
  public:
    explicit Bench(std::vector<std::string> simArgs = {"--quiet"}) {
        Folder(data_);
        simArgs.insert(simArgs.end(), {"--log", dir.file("sim.log")});
        sim = std::make_unique<ChildProcess>(TARMOLINK_SIM, simArgs);
        EXPECT_TRUE(WaitForServerWindow(10000)) << "the simulator published no window";
    }
    ~Bench() {
        dashboards_.clear();  // before the simulator, which waits on their answers
        sim->Signal(SIGTERM);
        sim->Wait(10000);
    }

    static void Folder(const std::string& path) { ::mkdir(path.c_str(), 0700); }
    const std::string& Data() const { return data_; }
    std::string Store() const { return data_ + "/tripboard/rashod.ini"; }
    // Where a dashboard started as `name` wrote its standard output and error.
    std::string Output(const std::string& name) const { return dir.file(name + ".out"); }

    // A dashboard on `data` (the bench's own by default), its output kept
    // under `name`.
    ChildProcess& Start(const std::string& program, const std::string& name,
                        std::vector<std::string> args = {}, const std::string& data = {}) {
        dashboards_.push_back(std::make_unique<ChildProcess>(
            ProgramPath(program), args,
            std::vector<std::string>{"XDG_DATA_HOME=" + (data.empty() ? data_ : data)},
            Output(name)));
        return *dashboards_.back();
    }

    bool Registered(pid_t pid) const {
        const auto log = ReadLines(dir.file("sim.log"));
        return std::find(log.begin(), log.end(), "CmdRegister " + std::to_string(pid)) != log.end();
    }
    // Started and past its lock: it has registered with the simulator.
    ::testing::AssertionResult Up(ChildProcess& board) const {
        if (WaitUntil([&] { return Registered(board.Pid()) || !board.Running(); }) &&
            board.Running())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pid " << board.Pid() << " did not come up";
    }

    TempDir dir;
    std::unique_ptr<ChildProcess> sim;

  private:
    std::string data_ = dir.file("data");
    std::vector<std::unique_ptr<ChildProcess>> dashboards_;
};

// Ends with the status of a dashboard that did not start, within the guard.
::testing::AssertionResult DeclinedToStart(ChildProcess& board) {
    const auto status = board.Wait(30000);
    if (!status)
        return ::testing::AssertionFailure() << "it kept running beside the other";
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != kStoreKept)
        return ::testing::AssertionFailure() << DescribeStatus(*status);
    return ::testing::AssertionSuccess();
}

void StopCleanly(ChildProcess& board) {
    board.Signal(SIGTERM);
    const auto status = board.Wait(10000);
    ASSERT_TRUE(status) << "it ignored SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
}

std::string Kept(const std::string& program, pid_t pid, const std::string& store) {
    return program + " (pid " + std::to_string(pid) + ") keeps the store " + store;
}

// The lock file in the runtime folder that names this dashboard as the
// store's keeper.
std::optional<fs::path> LockOf(pid_t keeper) {
    std::error_code ec;
    const fs::path folder = fs::canonical(TestHome() + "/runtime/tripboard", ec);
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.path().filename().string().starts_with("dashboard-") &&
            ReadFile(e.path()).rfind(std::to_string(keeper) + " ", 0) == 0)
            return e.path();
    }
    return std::nullopt;
}

// The programs started one after the other on one store.
const struct Pair {
    const char* first;
    const char* second;
} kPairs[] = {
    {"tripboard", "tripboard"},
    {"tripboard", "tripboard-ab"},
    {"tripboard-ab", "tripboard"},
};

TEST(OneDashboard, ASecondOnAKeptStoreEndsWithItsStatusAndNamesTheKeeper) {
    for (const Pair& c : kPairs) {
        SCOPED_TRACE(std::string(c.first) + ", then " + c.second);
        Bench bench;
        ChildProcess& first = bench.Start(c.first, "first");
        ASSERT_TRUE(bench.Up(first));
        ChildProcess& second = bench.Start(c.second, "second");
        ASSERT_TRUE(DeclinedToStart(second)) << ReadFile(bench.Output("second"));

        const std::string said = ReadFile(bench.Output("second"));
        EXPECT_EQ(
            said.rfind(std::string(c.second) + ": " + Kept(c.first, first.Pid(), bench.Store()) +
                           "; its window is brought to the front",
                       0),
            0u)
            << said;
        EXPECT_FALSE(bench.Registered(second.Pid())) << "the second one connected";
        // The keeper was asked, by that process, and goes on.
        EXPECT_TRUE(WaitUntil([&] {
            return ReadFile(bench.Output("first"))
                       .find("another dashboard (pid " + std::to_string(second.Pid()) + ")") !=
                   std::string::npos;
        })) << ReadFile(bench.Output("first"));
        EXPECT_TRUE(first.Running());

        const auto lock = LockOf(first.Pid());
        ASSERT_TRUE(lock) << "no lock names the keeper";
        struct stat st {};
        ASSERT_EQ(::lstat(lock->c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(lock->parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        StopCleanly(first);
    }
}

TEST(OneDashboard, AKilledKeeperLeavesNoLockBehind) {
    Bench bench;
    ChildProcess& killed = bench.Start("tripboard", "killed");
    ASSERT_TRUE(bench.Up(killed));
    killed.Signal(SIGKILL);
    ASSERT_TRUE(killed.Wait(10000));

    ChildProcess& next = bench.Start("tripboard", "next");
    ASSERT_TRUE(bench.Up(next)) << ReadFile(bench.Output("next"));
    // It keeps the store now, in its turn.
    ChildProcess& third = bench.Start("tripboard-ab", "third");
    ASSERT_TRUE(DeclinedToStart(third)) << ReadFile(bench.Output("third"));
    EXPECT_NE(ReadFile(bench.Output("third")).find(Kept("tripboard", next.Pid(), bench.Store())),
              std::string::npos)
        << ReadFile(bench.Output("third"));
    StopCleanly(next);
}

TEST(OneDashboard, TheLockIsNamedForTheStoreNotForThePathToIt) {
    const struct {
        const char* what;
        bool sameStore;
        bool throughLink;  // the second's data folder is a link to the first's
    } cases[] = {
        {"another data folder", false, false},
        {"the same store through a linked data folder", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        const std::string other = bench.dir.file("other");
        if (c.throughLink)
            fs::create_directory_symlink(bench.Data(), other);
        else
            Bench::Folder(other);
        ChildProcess& first = bench.Start("tripboard", "first");
        ASSERT_TRUE(bench.Up(first));
        ChildProcess& second = bench.Start("tripboard-ab", "second", {}, other);
        if (c.sameStore) {
            EXPECT_TRUE(DeclinedToStart(second)) << ReadFile(bench.Output("second"));
        } else {
            EXPECT_TRUE(bench.Up(second)) << ReadFile(bench.Output("second"));
            StopCleanly(second);
        }
        StopCleanly(first);
    }
}

TEST(OneDashboard, HelpAndBadOptionsStillAnswerWhileAnotherKeepsTheStore) {
    Bench bench;
    ChildProcess& keeper = bench.Start("tripboard", "keeper");
    ASSERT_TRUE(bench.Up(keeper));
    const struct {
        std::vector<std::string> args;
        int status;
        const char* said;
    } cases[] = {
        {{"--help"}, 0, "--share-store"},
        {{"--help"}, 0, "3 when another dashboard"},
        {{"--nigth=on"}, 2, "tripboard: unknown option '--nigth=on'"},
        {{"--scale=9", "--share-store"}, 2, "tripboard: --scale: a factor from 0.25 to 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        ChildProcess& run = bench.Start("tripboard", "run", c.args);
        const auto status = run.Wait(30000);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status)
            << DescribeStatus(*status);
        EXPECT_NE(ReadFile(bench.Output("run")).find(c.said), std::string::npos)
            << ReadFile(bench.Output("run"));
    }
    StopCleanly(keeper);
}

// What may stand at the lock's name when a dashboard starts: each is left
// unused (a link is not followed), said once, and replaced by a private lock
// that works.
TEST(OneDashboard, WhatIsPlantedAtTheLockIsNotUsed) {
    const struct {
        const char* what;
        std::function<void(const fs::path& lock, const std::string& victim)> plant;
        const char* said;
    } cases[] = {
        {"a link to another file",
         [](const fs::path& lock, const std::string& victim) { fs::create_symlink(victim, lock); },
         "is not used: it is a symbolic link"},
        {"a FIFO", [](const fs::path& lock, const std::string&) { ::mkfifo(lock.c_str(), 0600); },
         "is not used: it is not a regular file"},
        {"a file open to others",
         [](const fs::path& lock, const std::string&) {
             WriteWholeFile(lock, "1 tripboard\n");
             ::chmod(lock.c_str(), 0666);
         },
         "is not used: it is open to group or others"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        ChildProcess& once = bench.Start("tripboard", "once");
        ASSERT_TRUE(bench.Up(once));
        const auto found = LockOf(once.Pid());
        ASSERT_TRUE(found) << "no lock names the keeper";
        const fs::path lock = *found;
        StopCleanly(once);
        const std::string victim = bench.dir.file("victim");
        WriteWholeFile(victim, "not a lock\n");
        fs::remove(lock);
        c.plant(lock, victim);

        ChildProcess& keeper = bench.Start("tripboard", "keeper");
        ASSERT_TRUE(bench.Up(keeper)) << ReadFile(bench.Output("keeper"));
        EXPECT_NE(ReadFile(bench.Output("keeper")).find(lock.string() + " " + c.said),
                  std::string::npos)
            << ReadFile(bench.Output("keeper"));
        EXPECT_EQ(ReadFile(victim), "not a lock\n");
        struct stat st {};
        ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        ChildProcess& second = bench.Start("tripboard", "second");
        EXPECT_TRUE(DeclinedToStart(second)) << ReadFile(bench.Output("second"));
        StopCleanly(keeper);
    }
}

// The packaged service and the menu entry both start a dashboard: the store
// holds the one drive the simulator drove, not twice that.
TEST(OneDashboard, TwoStartedForTheShortDriveStoreOneDrive) {
    for (const Pair& c : kPairs) {
        SCOPED_TRACE(std::string(c.first) + " and " + c.second);
        TempDir summaryDir;
        const std::string summary = summaryDir.file("summary");
        Bench bench({"--scenario", "short", "--speed", "4", "--exit-at-end", "--quiet", "--summary",
                     summary});
        ChildProcess& one = bench.Start(c.first, "one");
        ChildProcess& other = bench.Start(c.second, "other");

        const auto simStatus = bench.sim->Wait(60000);
        ASSERT_TRUE(simStatus) << "the simulator did not finish the drive";
        ASSERT_TRUE(WIFEXITED(*simStatus) && WEXITSTATUS(*simStatus) == 0)
            << DescribeStatus(*simStatus);
        // Exactly one of them counted the drive; the other did not start.
        int running = 0;
        for (ChildProcess* board : {&one, &other}) {
            if (board->Running()) {
                ++running;
                StopCleanly(*board);
            } else {
                EXPECT_TRUE(DeclinedToStart(*board));
            }
        }
        EXPECT_EQ(running, 1) << ReadFile(bench.Output("one")) << ReadFile(bench.Output("other"));

        std::map<std::string, std::string> driven = ReadSummary(summary);
        std::map<std::string, std::string> total = ReadIni(bench.Store())["TripTotal"];
        ASSERT_TRUE(driven.contains("distance_km") && driven.contains("engine_time"));
        ASSERT_TRUE(total.contains("Trip") && total.contains("EngineTime"))
            << ReadFile(bench.Store());
        ASSERT_GT(std::stod(driven["distance_km"]), 0);
        EXPECT_EQ(std::stod(total.at("Trip")), std::stod(driven["distance_km"]));
        EXPECT_LE(std::stod(total.at("EngineTime")), std::stod(driven["engine_time"]));
    }
}

}  // namespace
}  // namespace tb::test
