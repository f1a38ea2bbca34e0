// SPDX-License-Identifier: GPL-3.0-or-later
// The real dashboard against the real simulator on a short scripted drive:
// the store must hold exactly the distance the simulator drove, the engine
// time it counted and the fuel the dashboard's own integration implies.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "child_process.h"
#include "link_directory.h"
#include "telemetry.h"
#include "temp_dir.h"

namespace tb::sim {
namespace {

using test::ChildProcess;

constexpr const char* kDrive =
    "ambient 12\n"
    "codes 0301:02\n"
    "off 1\n"
    "idle 2\n"
    "drive 9 60\n"
    "stop 2\n"
    "off 3\n"
    "drive 5 40\n"
    "stop 2\n";
constexpr const char* kSpeed = "2";

// Each run starts with an empty data folder, so these sections are expected to end with the same
// distance, time and fuel.
const std::vector<std::string> kSections = {"TripTotal", "TripA",   "TripB",     "TripC",
                                            "TripD",     "TripDay", "TripMonth", "TripTank"};

using test::Ini;
using test::ReadIni;
using test::ReadSummary;

// What the dashboard's trip cycle must have stored, worked out from the
// records the simulator sent and when: distance and engine time exactly,
// fuel between bounds, since the dashboard handled each record at some
// moment between its send and its answer.
struct Expected {
    std::string distanceText = "0";  // the distance reading of the last running cycle
    double engineTime = 0;
    double fuelLow = 0, fuelHigh = 0;
    int cycles = 0;
};

// nearbyint rounds halves to even under the default mode, unlike llround: 0.0125 gives 0.012.
double RoundToThousandths(double x) {
    return std::nearbyint(x * 1000) / 1000;
}

Expected FromTrace(const std::string& path) {
    struct Sent {
        long long sent, answered;
    };
    Expected e;
    int rpm = 0;
    double rate = 0, distance = 0, prevDistance = 0;
    double engineReading = 0, prevEngine = 0;
    std::optional<Sent> lastChange;
    // The dashboard adds each cycle what brings its running total to the
    // integral of the rate rounded to thousandths; a cycle that cannot be
    // integrated adds the previous increment again.
    double integralLow = 0, integralHigh = 0;  // the integrated cycles' fuel
    double repeatedLow = 0, repeatedHigh = 0;  // the increments added again
    double incLow = 0, incHigh = 0;            // FuelIncrement, kept from cycle to cycle
    std::string distanceText = "0";
    for (const auto& line : test::ReadLines(path)) {
        std::istringstream in(line);
        Sent t{};
        int id = 0;
        std::string answer, value;
        in >> t.sent >> t.answered >> id >> answer;
        std::getline(in >> std::ws, value);
        if (id == 11)
            rpm = std::stoi(value);
        if (id == 86)
            rate = std::stod(value);
        if (id == 134) {
            distance = std::stod(value);
            distanceText = value;
        }
        if (id != 87 || std::stod(value) == engineReading)
            continue;
        const auto previous = lastChange;
        lastChange = t;
        if (rpm != 0) {
            ++e.cycles;
            if (distance - prevDistance > 0)
                e.distanceText = distanceText;
            prevDistance = distance;
            e.engineTime += std::max(0.0, engineReading - prevEngine);
            prevEngine = engineReading;
            if (previous) {
                const double lo = static_cast<double>(t.sent - previous->answered - 1);
                const double hi = static_cast<double>(t.answered - previous->sent + 1);
                const auto share = [&](double ms) { return rate * ms / 3600000; };
                const double addedLow = RoundToThousandths(integralLow);
                const double addedHigh = RoundToThousandths(integralHigh);
                if (hi < 10000) {
                    integralLow += share(lo);
                    integralHigh += share(hi);
                    incLow = std::max(0.0, RoundToThousandths(integralLow) - addedHigh);
                    incHigh = RoundToThousandths(integralHigh) - addedLow;
                } else if (lo < 10000) {
                    // Integrated over at most 9.999 s, or the increment again.
                    integralHigh += share(9999);
                    repeatedHigh += incHigh;
                    incLow = 0;
                    incHigh = std::max(incHigh, RoundToThousandths(integralHigh) - addedLow);
                } else {
                    repeatedLow += incLow;
                    repeatedHigh += incHigh;
                }
            }
        }
        engineReading = std::stod(value);
    }
    e.fuelLow = RoundToThousandths(integralLow) + repeatedLow;
    e.fuelHigh = RoundToThousandths(integralHigh) + repeatedHigh;
    return e;
}

struct DriveResult {
    Ini store;
    std::map<std::string, std::string> summary;
    std::vector<std::string> log;
    std::string trace;
    pid_t dashboardPid = 0;
};

// One drive: the simulator, then the dashboard against it in its own data
// folder; the simulator ends with the drive and the dashboard on SIGTERM.
DriveResult Drive(const std::string& dir, std::vector<std::string> simArgs,
                  const char* program = TRIPBOARD_PROGRAM) {
    const std::string data = dir + "/data";
    mkdir(data.c_str(), 0700);
    DriveResult run;
    run.trace = dir + "/trace";
    simArgs.insert(simArgs.end(),
                   {"--speed", kSpeed, "--exit-at-end", "--quiet", "--log", dir + "/log", "--trace",
                    run.trace, "--summary", dir + "/summary"});
    ChildProcess sim(TARMOLINK_SIM, simArgs);
    // The dashboard starts once the window accepts connections, so its first commands find a
    // server.
    EXPECT_TRUE(test::WaitForServerWindow(5000));
    ChildProcess dashboard(program, {}, {"XDG_DATA_HOME=" + data});
    run.dashboardPid = dashboard.Pid();

    // Checks here are EXPECT, since ASSERT needs a function returning void; a failure is recorded
    // and the run goes on to read whatever files exist.
    const auto simStatus = sim.Wait(45000);
    EXPECT_TRUE(simStatus) << "the simulator did not finish the drive";
    if (simStatus) {
        EXPECT_TRUE(WIFEXITED(*simStatus) && WEXITSTATUS(*simStatus) == 0)
            << "simulator " << test::DescribeStatus(*simStatus);
    }
    EXPECT_TRUE(dashboard.Running()) << "the dashboard ended before it was told to";
    // The dashboard has to end before the store is read below, so that its last write is not
    // missed.
    dashboard.Signal(SIGTERM);
    const auto dashStatus = dashboard.Wait(10000);
    EXPECT_TRUE(dashStatus) << "the dashboard ignored SIGTERM";
    if (dashStatus) {
        const bool exited0 = WIFEXITED(*dashStatus) && WEXITSTATUS(*dashStatus) == 0;
        const bool terminated = WIFSIGNALED(*dashStatus) && WTERMSIG(*dashStatus) == SIGTERM;
        EXPECT_TRUE(exited0 || terminated) << "dashboard " << test::DescribeStatus(*dashStatus);
    }
    run.store = ReadIni(data + "/tripboard/rashod.ini");
    run.summary = ReadSummary(dir + "/summary");
    run.log = test::ReadLines(dir + "/log");
    return run;
}

std::string Today(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

void ExpectStoreMatchesTrace(const DriveResult& run) {
    const Expected e = FromTrace(run.trace);
    // Guards against an empty or very short trace, which would leave the comparisons below with
    // little to prove.
    ASSERT_GT(e.cycles, 10);
    ASSERT_NE(e.distanceText, "0");
    EXPECT_EQ(run.summary.at("distance_km"), e.distanceText)
        << "the simulator reports a distance the dashboard never counted";
    for (const auto& section : kSections) {
        SCOPED_TRACE(section);
        ASSERT_TRUE(run.store.contains(section));
        const auto& keys = run.store.at(section);
        EXPECT_EQ(keys.at("Trip"), e.distanceText);
        EXPECT_EQ(std::stod(keys.at("EngineTime")), e.engineTime);
        const double fuel = std::stod(keys.at("Fuel"));
        EXPECT_GE(fuel, e.fuelLow - 1e-9);
        EXPECT_LE(fuel, e.fuelHigh + 1e-9);
        EXPECT_EQ(keys.at("Fuel"), run.store.at("TripTotal").at("Fuel"));
    }
    // The tank level is expected below zero by exactly the fuel used: 0.05 l gives -0.05.
    EXPECT_EQ(std::stod(run.store.at("TripTank").at("FuelLevel")),
              -std::stod(run.store.at("TripTotal").at("Fuel")));
    EXPECT_EQ(run.store.at("TripDay").at("Date"), Today("%d.%m.%Y"));
    EXPECT_EQ(run.store.at("TripMonth").at("Date"), Today("%m.%Y"));
}

TEST(EndToEnd, StoreHoldsTheDrivenDistanceAndTheIntegratedFuel) {
    test::TempDir dir;
    const std::string drive = dir.file("drive.txt");
    std::ofstream(drive) << kDrive;
    const DriveResult run = Drive(dir.path(), {"--scenario", drive});

    // One CmdSave, one CmdRegister and twenty CmdSubscribe; checked first because the lines below
    // index the log.
    ASSERT_GE(run.log.size(), 22u);
    EXPECT_EQ(run.log[0], "CmdSave 0");
    EXPECT_EQ(run.log[1], "CmdRegister " + std::to_string(run.dashboardPid));
    // The expected order of subscriptions, the same as in ReportedIds(); log line i + 2 belongs to
    // entry i.
    const int ids[20] = {80,  82,  81, 2,  83,  88,  56,  11, 1,  86,
                         137, 134, 84, 85, 129, 131, 132, 87, 89, 90};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(run.log[2 + i], "CmdSubscribe " + std::to_string(ids[i]));

    // Every record answered: 1 for the ids the dashboard handles, 0 for 137.
    for (const auto& line : test::ReadLines(run.trace)) {
        std::istringstream in(line);
        long long sent = 0, answered = 0;
        int id = 0;
        std::string answer;
        in >> sent >> answered >> id >> answer;
        ASSERT_EQ(answer, id == 137 ? "0" : "1") << line;
    }
    ExpectStoreMatchesTrace(run);
}

// The two runs use separate folders, so the replay cannot pick up the first store. Fuel is left
// out of the direct comparison, since it depends on when each record was handled; each run's fuel
// is held to the bounds of its own trace.
TEST(EndToEnd, ReplayOfARecordedDriveGivesTheSameStore) {
    test::TempDir live, replay;
    const std::string drive = live.file("drive.txt"), rec = live.file("drive.rec");
    std::ofstream(drive) << kDrive;
    const DriveResult first = Drive(live.path(), {"--scenario", drive, "--record", rec});
    const DriveResult second = Drive(replay.path(), {"--replay", rec});
    ExpectStoreMatchesTrace(first);
    ExpectStoreMatchesTrace(second);
    for (const auto& section : kSections) {
        SCOPED_TRACE(section);
        EXPECT_EQ(second.store.at(section).at("Trip"), first.store.at(section).at("Trip"));
        EXPECT_EQ(second.store.at(section).at("EngineTime"),
                  first.store.at(section).at("EngineTime"));
    }
    EXPECT_EQ(second.summary, first.summary);
}

// A built-in drive stops the engine with the ignition left on: the
// engine-time counter goes on for a moment at engine speed 0, and each such
// change takes the trip cycle's engine-stopped path, which sends CmdSave.
// Id 132 carries the drive's average consumption in l/100 km.
void ExpectStoppedEngineSavesAndAverageConsumption(const char* program) {
    test::TempDir dir;
    const DriveResult run = Drive(dir.path(), {"--scenario", "short"}, program);
    // The -1 stands until the first id 11 arrives, so a change before that is not counted as
    // stopped.
    int rpm = -1, stoppedChanges = 0, averages = 0;
    std::string engineTime = "0", litres, km;
    for (const auto& line : test::ReadLines(run.trace)) {
        std::istringstream in(line);
        long long sent = 0, answered = 0;
        int id = 0;
        std::string answer, value;
        in >> sent >> answered >> id >> answer;
        std::getline(in >> std::ws, value);
        ASSERT_EQ(answer, id == 137 ? "0" : "1") << line;
        if (id == 11)
            rpm = std::stoi(value);
        if (id == 84)
            litres = value;
        if (id == 134)
            km = value;
        // Ids 134 and 84 precede 132 within a moment, so km and litres belong to the same moment
        // here. The expected text comes from the sent texts alone: 1.234 l over 10 km gives
        // "12.3".
        if (id == 132) {
            const double distance = std::stod(km);
            const std::string expected =
                distance < 0.1 ? "0.0"
                               : TenthsText(std::min(99.9, std::stod(litres) * 100 / distance));
            ASSERT_EQ(value, expected) << litres << " l over " << km << " km";
            averages += distance >= 0.1;
        }
        if (id == 87 && value != engineTime) {
            stoppedChanges += rpm == 0;
            engineTime = value;
        }
    }
    // Makes sure the drive really reaches the stopped path; otherwise the count of saves would
    // prove little.
    EXPECT_GE(stoppedChanges, 2);
    EXPECT_GT(averages, 50);
    // FormCreate's CmdSave, then one for every engine-time change at engine speed 0.
    const auto saves = std::count(run.log.begin(), run.log.end(), "CmdSave 0");
    EXPECT_EQ(saves, 1 + stoppedChanges);
}

TEST(EndToEnd, StoppedEngineSendsCmdSaveAndAverageConsumptionArrives) {
    ExpectStoppedEngineSavesAndAverageConsumption(TRIPBOARD_PROGRAM);
}

TEST(EndToEnd, StoppedEngineSendsCmdSaveAndAverageConsumptionArrivesInTwoTripBuild) {
    ExpectStoppedEngineSavesAndAverageConsumption(TRIPBOARD_AB_PROGRAM);
}

}  // namespace
}  // namespace tb::sim
