// SPDX-License-Identifier: GPL-3.0-or-later
// Both real programs at once, offscreen, against one simulated drive and on
// one store: each adds its own increments, and no session's writes are lost
// to the other's. Only --share-store lets a dashboard count on a store that
// another keeps; without it the second would not start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "child_process.h"
#include "link_directory.h"
#include "temp_dir.h"

namespace tb::test {
namespace {

// Two drives with the engine off between them, so both programs must carry their counts across a
// stop.
constexpr const char* kDrive =
    "ambient 12\n"
    "off 3\n"
    "idle 2\n"
    "drive 9 60\n"
    "stop 2\n"
    "off 3\n"
    "drive 5 40\n"
    "stop 2\n";


// A missing section or key makes at() throw, and a text that is no number makes stod throw, so an
// absent counter fails the test instead of counting as 0.
double Number(const Ini& ini, const std::string& section, const std::string& key) {
    return std::stod(ini.at(section).at(key));
}

// Exit status 0 is required, so the program has to handle SIGTERM and end by itself; death by the
// signal fails WIFEXITED. The ASSERT leaves only this function, and the test goes on.
void Stop(ChildProcess& program, const char* name) {
    EXPECT_TRUE(program.Running()) << name << " ended before it was told to";
    program.Signal(SIGTERM);
    const auto status = program.Wait(10000);
    ASSERT_TRUE(status) << name << " ignored SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << name << " " << DescribeStatus(*status);
}

TEST(TwoPrograms, ShareOneStoreThroughADriveAndLoseNoIncrement) {
    TempDir dir;
    const std::string data = dir.file("data");
    mkdir(data.c_str(), 0700);
    const std::string drive = dir.file("drive.txt");
    std::ofstream(drive) << kDrive;
    ChildProcess sim(TARMOLINK_SIM,
                     {"--scenario", drive, "--speed", "4", "--dashboards", "2", "--exit-at-end",
                      "--quiet", "--log", dir.file("log"), "--summary", dir.file("summary")});
    ASSERT_TRUE(WaitForFile(DefaultLinkDirectory() + "/Tarmolink", 5000));
    ChildProcess four(TRIPBOARD_PROGRAM, {"--share-store"}, {"XDG_DATA_HOME=" + data});
    ChildProcess two(TRIPBOARD_AB_PROGRAM, {"--share-store"}, {"XDG_DATA_HOME=" + data});

    const auto simStatus = sim.Wait(60000);
    ASSERT_TRUE(simStatus) << "the simulator did not finish the drive";
    EXPECT_TRUE(WIFEXITED(*simStatus) && WEXITSTATUS(*simStatus) == 0)
        << "simulator " << DescribeStatus(*simStatus);
    Stop(four, "tripboard");
    Stop(two, "tripboard-ab");

    const auto log = ReadLines(dir.file("log"));
    for (const ChildProcess* p : {&four, &two}) {
        EXPECT_NE(std::find(log.begin(), log.end(), "CmdRegister " + std::to_string(p->Pid())),
                  log.end());
    }
    std::string driven;
    for (const auto& line : ReadLines(dir.file("summary"))) {
        if (line.rfind("distance_km=", 0) == 0) {
            driven = line.substr(12);
        }
    }
    const Ini store = ReadIni(data + "/tripboard/rashod.ini");
    // Trips C and D are tripboard's alone: they hold what one program counted.
    const double one = Number(store, "TripC", "Trip");
    const double oneTime = Number(store, "TripC", "EngineTime");
    ASSERT_GT(one, 0);
    EXPECT_EQ(one, std::stod(driven));
    EXPECT_EQ(Number(store, "TripD", "Trip"), one);
    EXPECT_EQ(Number(store, "TripD", "EngineTime"), oneTime);
    // The six shared accumulators hold both programs' counts.
    for (const char* section :
         {"TripTotal", "TripA", "TripB", "TripDay", "TripMonth", "TripTank"}) {
        SCOPED_TRACE(section);
        EXPECT_NEAR(Number(store, section, "Trip"), 2 * one, 1e-9);
        EXPECT_EQ(Number(store, section, "EngineTime"), 2 * oneTime);
        EXPECT_GT(Number(store, section, "Fuel"), Number(store, "TripC", "Fuel"));
    }
}

}  // namespace
}  // namespace tb::test
