// SPDX-License-Identifier: GPL-3.0-or-later
// tripboard-soak: the long runs of the real dashboard against the real
// simulator and a misbehaving server, with their figures.
//   tripboard-soak --sim PATH --dashboard PATH [--records N] [--kills N]
//                  [--only drive|kill|restart|hostile]
// Each run gets a private runtime and data folder. Exit status 0 when every
// run held.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "child_process.h"
#include "fault_runs.h"
#include "hostile.h"
#include "link_directory.h"

namespace {

using namespace tb::soak;

// Parses the options and carries out the chosen runs in turn, each in a folder tree of its own.
// The folders reach the children through the environment, so a run sets them up before it starts
// any server or program. Each run prints its figures and hands its failures to Report, which
// decides whether the files are kept and gives the status that main combines. A failed run does
// not stop the ones after it.
struct Args {
    Programs programs;
    std::uint64_t records = 1'000'000;
    int kills = 100;
    // Empty means all four runs.
    std::string only;
};

// A private folder tree for one run: runtime and data folders in the environment.
class PrivateFolders {
  public:
    // Changes the environment of the whole process, so only one of these should be alive at a
    // time: a second would redirect whatever is started after it.
    PrivateFolders() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tripboard-soak-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("tripboard-soak: mkdtemp");
            std::exit(1);
        }
        root_ = pattern;
        // Open to the owner alone.
        mkdir((root_ + "/runtime").c_str(), 0700);
        mkdir((root_ + "/data").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    }
    ~PrivateFolders() {
        if (!keep_) {
            // The overload with an error code does not throw for file system errors, which would
            // end the program if it left a destructor.
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
    }
    const std::string& Root() const { return root_; }
    void Keep() { keep_ = true; }

  private:
    std::string root_;
    bool keep_ = false;
};

int Report(const char* run, const std::vector<std::string>& failures, PrivateFolders& folders) {
    for (const auto& f : failures)
        std::cout << "soak: " << run << ": FAILED: " << f << '\n';
    if (!failures.empty()) {
        // Called while the folders still exist: the destructor runs when the calling run returns,
        // and would otherwise delete the traces and the store needed to study the failure.
        folders.Keep();
        std::cout << "soak: " << run << ": files kept in " << folders.Root() << '\n';
    }
    std::cout << "soak: " << run << ": " << (failures.empty() ? "ok" : "FAILED") << std::endl;
    return failures.empty() ? 0 : 1;
}

// Takes its arguments by value, so the work folder set here does not leak into the next run.
int Drive(Args a) {
    PrivateFolders folders;
    a.programs.work = folders.Root();
    const SoakFigures f = SoakDrive(a.programs, a.records);
    // The signed format shows growth as such: from 50000 kB to 50400 kB prints +400 kB.
    std::printf(
        "soak: drive: %llu records (%llu unanswered, %llu answered wrong), %d trip cycles in "
        "%.1f s (%.0f records/s, %.0f cycles/s)\n"
        "soak: drive: dashboard RSS %ld kB after the first tenth, %ld kB at the end (%+ld kB), "
        "peak %ld kB\n"
        "soak: drive: simulator distance %s km, store TripTotal.Trip %s km\n",
        static_cast<unsigned long long>(f.records), static_cast<unsigned long long>(f.unanswered),
        static_cast<unsigned long long>(f.wrongAnswers), f.cycles, f.seconds,
        static_cast<double>(f.records) / f.seconds, f.cycles / f.seconds, f.rssStartKb, f.rssEndKb,
        f.rssEndKb - f.rssStartKb, f.rssMaxKb, f.simDistance.c_str(), f.storeDistance.c_str());
    return Report("drive", f.failures, folders);
}

int Kill(Args a) {
    PrivateFolders folders;
    a.programs.work = folders.Root();
    // The delays count from the dashboard's start, the default, so some kills can land before its
    // first cycle. The fixed seed repeats the same delays on the next run.
    const KillFigures f = KillRuns(a.programs, a.kills, 0, 1500, 20240601);
    std::printf(
        "soak: kill: %d SIGKILLs of the dashboard at random moments (0-1500 ms into a drive); "
        "%d trip cycles answered and kept; the cycle in flight was kept %d times\n",
        f.runs, f.cyclesCounted, f.inFlightKept);
    return Report("kill", f.failures, folders);
}

int Restart(Args a) {
    PrivateFolders folders;
    a.programs.work = folders.Root();
    const RestartFigures f = SimRestart(a.programs);
    std::printf(
        "soak: restart: the dashboard registered with the restarted simulator after %.1f s; "
        "%llu records answered after it\n",
        f.resubscribeSeconds, static_cast<unsigned long long>(f.recordsAfter));
    return Report("restart", f.failures, folders);
}

int Hostile(Args a) {
    // Declared first, hence destroyed last: the dashboard and then the server go before their
    // folders are removed.
    PrivateFolders folders;
    std::vector<std::string> failures;
    auto server = std::make_unique<tb::test::TestServer>(tb::DefaultLinkDirectory());
    tb::test::ChildProcess dashboard(a.programs.dashboard, {}, {"QT_QPA_PLATFORM=offscreen"});
    // Polls for 20 s at least, 2000 times 10 ms. It holds the server pointer by reference, so it
    // follows the replacement made inside RunHostileServer.
    const auto awaitRegistration = [&](std::size_t before) {
        for (int i = 0; i < 2000; ++i) {
            if (Registrations(*server) > before)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    HostileFigures f;
    // Without a first registration no case could be answered, so the cases are left out and the
    // failure stands alone.
    if (!awaitRegistration(0)) {
        f.failures.push_back("the dashboard never registered");
    } else {
        // The replacement server uses the same folder as the first, so the dashboard can find it
        // where it looked before.
        f = RunHostileServer(
            server, {awaitRegistration, [] {
                         return std::make_unique<tb::test::TestServer>(tb::DefaultLinkDirectory());
                     }});
    }
    // Checked after all cases, since the dashboard must outlive every one of them.
    if (!dashboard.Running())
        f.failures.push_back("the dashboard ended");
    std::printf("soak: hostile: %d misbehaviours of the server\n", f.cases);
    return Report("hostile", f.failures, folders);
}

}  // namespace

int main(int argc, char** argv) {
    // Writing to a connection the other side has closed then fails with an error instead of ending
    // this process.
    signal(SIGPIPE, SIG_IGN);
    Args a;
    // Options come in pairs of name and value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--sim")
            a.programs.sim = v;
        else if (k == "--dashboard")
            a.programs.dashboard = v;
        else if (k == "--records")
            a.records = std::stoull(v);
        else if (k == "--kills")
            a.kills = std::stoi(v);
        else if (k == "--only")
            a.only = v;
        else {
            std::cerr << "tripboard-soak: unknown option " << k << '\n';
            // Status 2 marks a wrong call, as distinct from 1 for a run that failed.
            return 2;
        }
    }
    if (a.programs.sim.empty() || a.programs.dashboard.empty()) {
        std::cerr << "usage: tripboard-soak --sim PATH --dashboard PATH [--records N] [--kills N] "
                     "[--only drive|kill|restart|hostile]\n";
        return 2;
    }
    // Collects 0 or 1 from each run, so one failure is enough for exit status 1 and later
    // successes do not clear it.
    int failed = 0;
    if (a.only.empty() || a.only == "hostile")
        failed |= Hostile(a);
    if (a.only.empty() || a.only == "restart")
        failed |= Restart(a);
    if (a.only.empty() || a.only == "kill")
        failed |= Kill(a);
    if (a.only.empty() || a.only == "drive")
        failed |= Drive(a);
    return failed;
}
