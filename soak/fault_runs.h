// SPDX-License-Identifier: GPL-3.0-or-later
// Runs of the real dashboard program against the real simulator: the long
// drive, the dashboard killed at random moments, and the simulator killed and
// started again. Children inherit this process's XDG_RUNTIME_DIR and
// XDG_DATA_HOME, so the caller gives them private ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tb::soak {

struct Programs {
    std::string sim;        // tarmolink-sim
    std::string dashboard;  // tripboard
    std::string work;       // a folder for scenarios, traces and logs
};

struct SoakFigures {
    std::uint64_t records = 0, unanswered = 0, wrongAnswers = 0;
    int cycles = 0;
    double seconds = 0;
    long rssStartKb = 0, rssEndKb = 0, rssMaxKb = 0;  // start: once the first tenth has run
    std::string simDistance, storeDistance;
    std::vector<std::string> failures;
};
// A drive of at least `records` records at the simulator's top speed.
SoakFigures SoakDrive(const Programs& p, std::uint64_t records);

struct KillFigures {
    int runs = 0;
    int inFlightKept = 0;  // kills after which the store also held the cycle in flight
    int cyclesCounted = 0;
    std::vector<std::string> failures;
};
// Where a kill's delay counts from: the dashboard's start, so kills land in
// its start-up too; or its first answered engine-time record, so every kill
// lands mid-drive however long the start-up took on a loaded machine.
enum class KillFrom { kStart, kFirstCycle };
// `runs` drives, each ended by SIGKILL of the dashboard after a random delay
// between minDelayMs and maxDelayMs; after each the store must be whole and hold every
// answered cycle, and at most the one in flight besides.
KillFigures KillRuns(const Programs& p, int runs, int minDelayMs, int maxDelayMs, unsigned seed,
                     KillFrom from = KillFrom::kStart);

struct RestartFigures {
    double resubscribeSeconds = 0;  // from the new simulator's start to its CmdRegister
    std::uint64_t recordsAfter = 0;
    std::vector<std::string> failures;
};
// The simulator killed with SIGKILL mid-drive (its socket left behind) and
// started again: the dashboard must register with the new one and count on.
RestartFigures SimRestart(const Programs& p);

}  // namespace tb::soak
