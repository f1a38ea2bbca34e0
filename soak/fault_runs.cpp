// SPDX-License-Identifier: GPL-3.0-or-later
#include "fault_runs.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "drive_check.h"
#include "link_directory.h"
#include "trip_store.h"

namespace tb::soak {

namespace {

using test::ChildProcess;
using Clock = std::chrono::steady_clock;

// Drives the dashboard and simulator programs as child processes and judges them by the files they
// leave. Each run writes a scenario, starts the simulator, waits for its socket and only then
// starts the dashboard. Once the drive has ended or a child was killed, the trace is replayed and
// its sum compared with the growth of the store. Problems are gathered as text in the figures, so
// one run can report several.
const std::vector<std::string> kDashboardEnv = {"QT_QPA_PLATFORM=offscreen"};

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string WriteScenario(const Programs& p, const std::string& name, const std::string& text) {
    const std::string path = p.work + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is on file before a
    // child is told the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

std::size_t LineCount(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

// Tests the condition before the clock, so one that already holds succeeds at once. The limit is
// checked between polls and can be overrun by one poll.
bool WaitFor(const std::function<bool()>& done, int limitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        Sleep(10);
    }
    return true;
}

// Whole lines of a trace (the last may still be being written) that carry an
// answered engine-time record.
std::size_t AnsweredEngineRecords(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::size_t n = 0;
    // getline meets the end of the file only on a line without its newline, which is how the
    // unfinished one is left out.
    for (std::string line; std::getline(in, line) && !in.eof();) {
        std::istringstream fields(line);
        long long sent = 0, answered = 0;
        int id = 0;
        std::string answer;
        if (fields >> sent >> answered >> id >> answer && id == 87 && answer == "1")
            ++n;
    }
    return n;
}

std::string SocketPath() {
    return DefaultLinkDirectory() + "/Tarmolink";
}

// Stops a child with SIGTERM and reaps it; true when it ended in time.
bool Stop(ChildProcess& c, int limitMs = 10000) {
    c.Signal(SIGTERM);
    if (c.Wait(limitMs))
        return true;
    // False even when this succeeds: the caller learns that SIGTERM was not enough, but no child
    // is left running.
    c.Signal(SIGKILL);
    c.Wait(5000);
    return false;
}

}  // namespace

SoakFigures SoakDrive(const Programs& p, std::uint64_t records) {
    // Twenty records every quarter second of drive time, the engine running
    // in all but the short engine-off stops.
    std::ostringstream s;
    s << "ambient 15\ncodes 0301:02 0420:01\n";
    std::uint64_t seconds = 0;
    // Eighty records a second of drive time: 1,000,000 records need 12,501 s, which takes 14
    // passes of the loop, or 13,440 s.
    const std::uint64_t need = records / 80 + 1;
    while (seconds < need) {
        s << "idle 20\ndrive 400 90\nstop 15\ndrive 300 50 od-off\nstop 10\noff 5\n"
          << "drive 200 120\nstop 10\n";
        // The sum of the eight durations in the text above; change them together, or the drive may
        // come out too short.
        seconds += 960;
    }
    s << "stop 5\n";
    const std::string scenario = WriteScenario(p, "soak.txt", s.str());
    const std::string trace = p.work + "/soak.trace", summary = p.work + "/soak.summary";

    SoakFigures f;
    const auto start = Clock::now();
    ChildProcess sim(p.sim, {"--scenario", scenario, "--speed", "1000", "--exit-at-end", "--quiet",
                             "--trace", trace, "--summary", summary});
    if (!test::WaitForFile(SocketPath(), 5000)) {
        f.failures.push_back("the simulator did not publish its window");
        return f;
    }
    ChildProcess dashboard(p.dashboard, {}, kDashboardEnv);
    std::vector<long> samples;
    // The wait doubles as the sampling interval: about one memory sample a second until the
    // simulator exits by itself.
    while (!sim.Wait(1000)) {
        if (!dashboard.Running()) {
            f.failures.push_back("the dashboard ended during the drive");
            break;
        }
        samples.push_back(ResidentKb(dashboard.Pid()));
    }
    // Taken before the dashboard is stopped, so its shutdown does not lower the reported rates.
    f.seconds = SecondsSince(start);
    if (dashboard.Running()) {
        // The last sample must precede Stop, since a process that has gone reads as 0.
        samples.push_back(ResidentKb(dashboard.Pid()));
        if (!Stop(dashboard))
            f.failures.push_back("the dashboard ignored SIGTERM");
    }
    if (!samples.empty()) {
        // Skips the growth of the start-up: of 25 samples it takes the third, of fewer than ten
        // the first.
        f.rssStartKb = samples[samples.size() / 10];
        f.rssEndKb = samples.back();
        for (long kb : samples)
            f.rssMaxKb = std::max(f.rssMaxKb, kb);
    }

    TraceReplay replay;
    replay.Feed(trace);
    f.records = replay.records;
    f.unanswered = replay.unanswered;
    f.wrongAnswers = replay.wrongAnswers;
    f.cycles = replay.cycles;
    const StoreState store = ReadStore(DefaultStorePath());
    f.simDistance = ReadKeyValues(summary)["distance_km"];
    std::string why;
    // Compared with an empty store, so the data folder must be fresh; counts from an earlier drive
    // would show up as a surplus.
    if (!store.fault.empty())
        f.failures.push_back("store: " + store.fault);
    else if (!StoreAdded({}, store, replay.counted, 0, &why))
        f.failures.push_back("store: " + why);
    {
        // The counter is taken as raw text, not through ReadStore's doubles, so that the
        // comparison below holds digit for digit.
        std::ifstream in(DefaultStorePath(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        const auto at = text.find("[TripTotal]");
        // The first "Trip=" after the section header; its five characters are skipped and the
        // value runs up to the CR.
        const auto key = text.find("Trip=", at);
        if (at != std::string::npos && key != std::string::npos)
            f.storeDistance = text.substr(key + 5, text.find('\r', key) - key - 5);
    }
    if (f.storeDistance != f.simDistance)
        f.failures.push_back("the store holds " + f.storeDistance + " km, the simulator drove " +
                             f.simDistance);
    if (f.unanswered != 0 || f.wrongAnswers != 0)
        f.failures.push_back(std::to_string(f.unanswered) + " records unanswered, " +
                             std::to_string(f.wrongAnswers) + " answered wrong");
    if (f.records < records)
        f.failures.push_back("only " + std::to_string(f.records) + " records sent");
    return f;
}

KillFigures KillRuns(const Programs& p, int runs, int minDelayMs, int maxDelayMs, unsigned seed,
                     KillFrom from) {
    const std::string scenario = WriteScenario(
        p, "kill.txt", "ambient 15\nidle 2\ndrive 300 70\nstop 3\noff 2\ndrive 600 100\n");
    // One generator serves all runs, so a seed gives the same sequence of delays again with the
    // same standard library.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(minDelayMs, maxDelayMs);
    KillFigures f;
    for (int run = 0; run < runs; ++run) {
        const std::string trace = p.work + "/kill.trace";
        // The store carries over from run to run, so each run is judged by what it added to this
        // snapshot.
        const StoreState before = ReadStore(DefaultStorePath());
        ChildProcess sim(p.sim,
                         {"--scenario", scenario, "--speed", "200", "--quiet", "--trace", trace});
        if (!test::WaitForFile(SocketPath(), 5000)) {
            f.failures.push_back("run " + std::to_string(run) + ": no simulator window");
            break;
        }
        const int ms = delay(random);
        {
            ChildProcess dashboard(p.dashboard, {}, kDashboardEnv);
            // Waits for two answered engine-time records. A dashboard that has ended also stops
            // the wait, so a crash does not cost the full minute.
            if (from == KillFrom::kFirstCycle &&
                !WaitFor([&] { return !dashboard.Running() || AnsweredEngineRecords(trace) >= 2; },
                         60000))
                f.failures.push_back("run " + std::to_string(run) + ": no cycle within 60 s");
            Sleep(ms);
            // Checked just before the signal, or a crash during the delay would pass for the kill.
            if (!dashboard.Running())
                f.failures.push_back("run " + std::to_string(run) + ": the dashboard ended");
            // SIGKILL cannot be caught, so the dashboard gets no chance to tidy its store; the
            // wait makes sure it is gone before the file is read.
            dashboard.Signal(SIGKILL);
            dashboard.Wait(5000);
        }
        Stop(sim);
        ++f.runs;

        // A new replay each time, as both programs start afresh and the readings begin again.
        TraceReplay replay;
        replay.Feed(trace);
        f.cyclesCounted += replay.cycles;
        const StoreState after = ReadStore(DefaultStorePath());
        const std::string at =
            "run " + std::to_string(run) + " (killed after " + std::to_string(ms) + " ms): ";
        std::string why;
        // Two outcomes pass: exactly the answered cycles, or those and the one in flight. With 40
        // engine seconds answered and 41 with the cycle in flight, growth of 40 or 41 is accepted.
        // The message of a failure comes from the first comparison.
        if (!after.fault.empty()) {
            f.failures.push_back(at + after.fault);
        } else if (StoreAdded(before, after, replay.counted, 0, &why)) {
        } else if (replay.withInFlight && StoreAdded(before, after, *replay.withInFlight)) {
            ++f.inFlightKept;
        } else {
            f.failures.push_back(at + why);
        }
    }
    return f;
}

RestartFigures SimRestart(const Programs& p) {
    // Far longer than needed: 4000 trace lines are reached after about 50 s of drive time, so both
    // simulators are stopped mid-drive.
    const std::string scenario =
        WriteScenario(p, "restart.txt", "ambient 15\nidle 1\ndrive 20000 80\n");
    // Separate traces let the replay below see only what the second simulator sent.
    const std::string traceA = p.work + "/restart-a.trace", traceB = p.work + "/restart-b.trace",
                      logB = p.work + "/restart-b.log";
    RestartFigures f;
    // Held by pointer so that it can be replaced while the dashboard lives on.
    auto sim = std::make_unique<ChildProcess>(
        p.sim, std::vector<std::string>{"--scenario", scenario, "--speed", "100", "--quiet",
                                        "--trace", traceA});
    if (!test::WaitForFile(SocketPath(), 5000)) {
        f.failures.push_back("no simulator window");
        return f;
    }
    ChildProcess dashboard(p.dashboard, {}, kDashboardEnv);
    if (!WaitFor([&] { return LineCount(traceA) >= 4000; }, 60000))
        f.failures.push_back("the first simulator's drive did not get going");
    sim->Signal(SIGKILL);
    sim->Wait(5000);
    sim.reset();
    Sleep(1500);
    if (!dashboard.Running()) {
        f.failures.push_back("the dashboard ended with its server");
        return f;
    }
    // Must be read before the new simulator starts, or part of the second drive would already be
    // in the baseline.
    const StoreState mid = ReadStore(DefaultStorePath());

    const auto start = Clock::now();
    sim = std::make_unique<ChildProcess>(
        p.sim, std::vector<std::string>{"--scenario", scenario, "--speed", "100", "--quiet",
                                        "--trace", traceB, "--log", logB});
    // The killed simulator leaves its socket behind, so the file's presence proves nothing here;
    // the new log shows the registration itself.
    const bool registered = WaitFor(
        [&] {
            std::ifstream in(logB);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("CmdRegister ", 0) == 0)
                    return true;
            return false;
        },
        30000);
    // Counted from before the launch, so the simulator's own start-up is included.
    f.resubscribeSeconds = SecondsSince(start);
    if (!registered) {
        f.failures.push_back("the dashboard did not register with the new simulator");
        return f;
    }
    if (!WaitFor([&] { return LineCount(traceB) >= 4000; }, 60000))
        f.failures.push_back("the second simulator's drive did not get going");
    Stop(*sim);
    // Leaves the dashboard time to finish the last record before the store is read. It is still
    // running then, so anything written at its exit does not count.
    Sleep(200);
    if (!dashboard.Running())
        f.failures.push_back("the dashboard ended during the second drive");
    const StoreState after = ReadStore(DefaultStorePath());
    Stop(dashboard);

    TraceReplay replay;
    // The replay knows nothing of the first drive, so its first cycles only set the baseline. The
    // slack of 1 below covers the earlier server's last engine second, which the dashboard may
    // add.
    replay.Feed(traceB, true);
    f.recordsAfter = replay.answered;
    std::string why;
    if (!after.fault.empty())
        f.failures.push_back("store: " + after.fault);
    else if (!StoreAdded(mid, after, replay.counted, 1, &why))
        f.failures.push_back("store after the restart: " + why);
    if (replay.wrongAnswers != 0)
        f.failures.push_back(std::to_string(replay.wrongAnswers) + " records answered wrong");
    return f;
}

}  // namespace tb::soak
