// SPDX-License-Identifier: GPL-3.0-or-later
// One full trip update cycle (open, every read, every write, durable commit)
// against its floor: one durable atomic replace of the same bytes (write a
// temporary file, fsync, rename, fsync the folder), measured in the same run;
// with the store as the program leaves it and with 1 000 and 10 000 unrelated
// keys added by hand. The tail (99th percentile, worst) of both is printed:
// the commit runs on the window's thread.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "board.h"
#include "fake_clock.h"
#include "quiet_parts.h"
#include "temp_dir.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

// The least a durable atomic replace of the file can cost.
void ReplaceDurably(const std::string& folder, const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "open");
    Check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
    Check(::fsync(fd) == 0, "fsync");
    ::close(fd);
    Check(::rename(temp.c_str(), path.c_str()) == 0, "rename");
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(dir >= 0, "open folder");
    Check(::fsync(dir) == 0, "fsync folder");
    ::close(dir);
}

struct CycleRig {
    tb::test::TempDir dir;
    std::string path = dir.file("rashod.ini");
    std::string floorPath = dir.file("floor.ini");
    tb::TripStore store{path};
    tb::test::QuietDisplay display;
    tb::test::QuietLink link;
    tb::test::FakeClock clock;
    tb::test::QuietReport report;
    tb::BoardEnv env{display, link, clock, store, report};
    tb::BoardState state;

    explicit CycleRig(int unrelatedKeys) {
        state.live.EngineRpm = 800;
        state.live.FuelRateText = "7.2";
        state.live.ShortTermText = "8.5";
        state.live.DistanceReading = 12345.6;
        state.live.TickInterval = 1000;
        Cycle();  // the store now holds every counter and both stamps
        if (unrelatedKeys > 0) {
            // A driver's notes kept in the same file, in a section of their own.
            std::string notes = "[Logbook]\r\n";
            for (int i = 0; i < unrelatedKeys; ++i) {
                notes += "Entry" + std::to_string(i) + "=12.03.2026 refuel 36 l at 98765 km\r\n";
            }
            notes += ReadAll(path);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << notes;
        }
    }
    // A cycle in which every counter grows, so every key is written.
    void Cycle() {
        state.live.DistanceReading += 0.01;
        state.live.EngineTimeReading += 1;
        tb::UpdateTrips(state, env);
    }
};

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

// Cycles and floor replaces alternate, so both see the same disk at the same
// moment; fsync dominates both and its cost drifts with the machine's load.
void CycleAgainstDurableReplace(int keys, double seconds) {
    CycleRig rig(keys);
    std::vector<double> cycle, floor;
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end || cycle.size() < 200) {
        const auto t0 = Clock::now();
        rig.Cycle();
        const auto t1 = Clock::now();
        const std::string bytes = ReadAll(rig.path);
        const auto t2 = Clock::now();
        ReplaceDurably(rig.dir.path(), rig.floorPath, bytes);
        const auto t3 = Clock::now();
        cycle.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        floor.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
    }
    const double c = Quantile(cycle, 0.5), f = Quantile(floor, 0.5);
    const std::string what =
        keys == 0 ? "the program's own store" : "with " + std::to_string(keys) + " unrelated keys";
    std::printf(
        "trip cycle, %s (%zu bytes): median %.0f us, floor %.0f us, cycle/floor = %.2f%s\n"
        "  tail over %zu cycles: cycle p99 %.0f us, worst %.0f us; floor p99 %.0f us, worst %.0f "
        "us\n",
        what.c_str(), std::size_t(std::filesystem::file_size(rig.path)), c, f, f > 0 ? c / f : 0,
        keys == 1000 ? " (target 1.3 or less)" : "", cycle.size(), Quantile(cycle, 0.99),
        Quantile(cycle, 1), Quantile(floor, 0.99), Quantile(floor, 1));
    std::fflush(stdout);
}

}  // namespace

int main() {
    for (const int keys : {0, 1000, 10000})
        CycleAgainstDurableReplace(keys, 3.0);
    return 0;
}
