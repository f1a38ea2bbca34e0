// SPDX-License-Identifier: GPL-3.0-or-later
// A real-time drive: tarmolink-sim at speed 1 drives the real tripboard for a
// bounded time, and beside it, from the same simulator in the same seconds,
// a floor process that does the same link work with no window (receives,
// decodes and answers the same records) and a floor window (an empty Qt
// Widgets window with one chart). Prints tripboard's CPU per second of
// driving against the floor's, its frames per second against the bursts of
// records per second, and its memory against the floor window's.
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "copydata_client.h"
#include "floor_window.h"
#include "live_readings.h"
#include "parameter_record.h"
#include "subscription.h"

namespace {

using namespace tb::bench;

// Registers, subscribes to the twenty ids and answers every record 1 once it
// is decoded; ends on SIGTERM.
int FloorLink() {
    tb::CopyDataClient client;
    long decoded = 0;
    client.SetRecordHandler([&](std::uint32_t tag, const std::uint8_t* data, std::size_t count) {
        const tb::ParameterRecord r = tb::DecodeParameterRecord(tag, data, count);
        decoded += long(r.value.size());
        return 1;
    });
    tb::LiveReadings live;
    tb::Subscribe(live, client, std::uint32_t(::getpid()));
    for (;;) {
        pollfd p{client.Fd(), POLLIN, 0};
        if (p.fd < 0)
            return 1;
        if (::poll(&p, 1, 1000) > 0)
            client.OnReadable();
    }
}

int FloorWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    BuildFloorWindow(window);
    window.show();
    return app.exec();
}

std::vector<double> Numbers(const std::string& path, int column) {
    std::vector<double> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t at = 0;
        for (int c = 0; c < column && at != std::string::npos; ++c)
            at = line.find(' ', at) == std::string::npos ? std::string::npos
                                                         : line.find(' ', at) + 1;
        if (at != std::string::npos)
            out.push_back(std::atof(line.c_str() + at));
    }
    return out;
}

int Drive(const char* self) {
    const double seconds = std::getenv("BENCH_DRIVE_SECONDS")
                               ? std::max(5.0, std::atof(std::getenv("BENCH_DRIVE_SECONDS")))
                               : 30.0;
    constexpr double kWarmUp = 5;
    const std::string platform = ChoosePlatform();
    std::printf("platform: %s\n", platform.c_str());
    PrivateFolder folder;
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + folder.Runtime(),
                                          "XDG_DATA_HOME=" + folder.Data()};
    const std::string trace = folder.File("trace"), frames = folder.File("frames");
    Child sim(TRIPBOARD_SIM, {"--speed", "1", "--quiet", "--trace", trace}, env);
    if (!WaitForEntry(folder.Runtime() + "/copydata", 10)) {
        std::printf("drive: the simulator did not publish its window\n");
        return 1;
    }
    Child floorLink(self, {"--floor-link"}, env);
    Child dashboard(TRIPBOARD_PROGRAM, {}, [&] {
        auto e = env;
        e.push_back("TRIPBOARD_FRAME_LOG=" + frames);
        return e;
    }());
    Child floorWindow(self, {"--floor-window"}, env);
    Sleep(kWarmUp);
    // The drive in five spells as well: how much the ratio moves within one
    // run, with the trip cycles, the frames and the machine's busy spells.
    constexpr int kSpells = 5;
    const double t0 = WallSeconds();
    double cpu0 = CpuNs(dashboard.Pid()), floor0 = CpuNs(floorLink.Pid());
    const double cpuStart = cpu0, floorStart = floor0;
    std::vector<double> spellRatios;
    for (int i = 0; i < kSpells; ++i) {
        Sleep(seconds / kSpells);
        const double cpu = CpuNs(dashboard.Pid()), floor = CpuNs(floorLink.Pid());
        if (floor > floor0)
            spellRatios.push_back((cpu - cpu0) / (floor - floor0));
        cpu0 = cpu;
        floor0 = floor;
    }
    const double t1 = WallSeconds();
    const double cpu1 = cpu0, floor1 = floor0;
    std::sort(spellRatios.begin(), spellRatios.end());
    const Memory ours = MemoryOf(dashboard.Pid()), floorMemory = MemoryOf(floorWindow.Pid());
    const bool allRunning = dashboard.Running() && floorLink.Running() && floorWindow.Running();
    dashboard.Stop();
    floorLink.Stop();
    floorWindow.Stop();
    sim.Stop();
    if (!allRunning) {
        std::printf("drive: a program ended during the drive\n");
        return 1;
    }

    // Records sent within the window (wall ms); a gap of 50 ms starts a burst.
    std::vector<double> sent = Numbers(trace, 0);
    std::sort(sent.begin(), sent.end());
    long records = 0, bursts = 0;
    double last = -1e18;
    for (double ms : sent) {
        const double s = ms / 1000;
        if (s >= t0 && s < t1) {
            ++records;
            if (s - last > 0.05)
                ++bursts;
        }
        last = s;
    }
    long painted = 0;
    for (double us : Numbers(frames, 0))
        painted += us / 1e6 >= t0 && us / 1e6 < t1;
    const double span = t1 - t0;
    const double ourMs = (cpu1 - cpuStart) / 1e6 / span;
    const double floorMs = (floor1 - floorStart) / 1e6 / span;
    // Both dashboards get every record, one after the other.
    std::printf(
        "drive: %.0f s at speed 1 after %.0f s of warm-up: %ld records in %ld bursts "
        "(%.2f bursts/s, to both)\n",
        span, kWarmUp, records / 2, bursts, double(bursts) / span);
    std::printf("CPU per second of driving: tripboard %.2f ms/s, no-window floor %.2f ms/s\n",
                ourMs, floorMs);
    std::printf("drive CPU tripboard/floor = %.2f (target 3 or less)\n",
                floorMs > 0 ? ourMs / floorMs : 0);
    std::printf("  in %d spells of %.0f s: %.2f to %.2f, median %.2f\n", kSpells, span / kSpells,
                spellRatios.empty() ? 0 : spellRatios.front(),
                spellRatios.empty() ? 0 : spellRatios.back(),
                spellRatios.empty() ? 0 : spellRatios[spellRatios.size() / 2]);
    std::printf(
        "frames: %.2f/s against %.2f bursts/s; frames - bursts = %.2f/s (target 1 or "
        "less)\n",
        painted / span, bursts / span, (painted - bursts) / span);
    std::printf(
        "memory after %.0f s: tripboard resident %.1f MiB, private %.1f MiB, anonymous "
        "%.1f MiB; floor window resident %.1f MiB, private %.1f MiB, anonymous %.1f MiB\n",
        kWarmUp + span, ours.residentKb / 1024, ours.privateKb / 1024, ours.anonymousKb / 1024,
        floorMemory.residentKb / 1024, floorMemory.privateKb / 1024,
        floorMemory.anonymousKb / 1024);
    // A library's pages count as private only while no other process on the
    // machine maps them; the anonymous memory does not move with that.
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    std::printf(
        "memory tripboard/floor window: resident = %.2f, private = %.2f, anonymous = %.2f "
        "(target 1.1 or less)\n",
        ratio(ours.residentKb, floorMemory.residentKb),
        ratio(ours.privateKb, floorMemory.privateKb),
        ratio(ours.anonymousKb, floorMemory.anonymousKb));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--floor-link") == 0)
        return FloorLink();
    if (argc >= 2 && std::strcmp(argv[1], "--floor-window") == 0)
        return FloorWindow(argc, argv);
    return Drive(argv[0]);
}
