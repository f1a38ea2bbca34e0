// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time drives: tarmolink-sim at speed 1 drives the real tripboard for a
// bounded time, the plain window and the window drawn at three car screens'
// scales side by side, and beside them, from the same simulator in the same
// seconds, a floor process that does the same link work with no window
// (receives, decodes and answers the same records) and a floor window (an
// empty Qt Widgets window with one chart). First a drive in which the car
// moves (nearly every moment changes the window), then the start of the
// mixed drive, in which it mostly stands. Prints each window's CPU per second
// of driving against the floor's and the plain window's, its frames per
// burst of records, how long the oldest record a frame shows waited for it, and
// the plain window's memory against the floor window's and against the fairer
// floor of the start-up benchmark (a label for every text, two area charts).
// With TRIPBOARD_BENCH_FLUSH_DELAY_MS=N every fsync and fdatasync of the
// dashboards is N ms slower (a slow storage card).
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "copydata_client.h"
#include "fair_floor_window.h"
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

// The empty window with one chart, or (fair) the window of a label for every
// text of the dashboard and two area charts that start-up is measured against.
int FloorWindow(int argc, char** argv, bool fair) {
    QApplication app(argc, argv);
    QWidget window;
    if (fair)
        BuildFairFloorWindow(window);
    else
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

// A drive in which the car moves: it speeds up, holds and brakes again in
// steps of a few seconds, warm from the start, so nearly every moment (four a
// second) changes what the window shows: speed, engine speed, load, fuel
// rate and the trip figures.
std::string MovingDrive(double seconds) {
    std::string text = "ambient 20\ncodes 0301:02\n";
    const int speeds[] = {60, 25, 80, 40, 95, 30, 70, 15};
    for (double t = 0; t < seconds + 60; t += 4)
        text += "drive 4 " + std::to_string(speeds[int(t / 4) % 8]) + "\n";
    return text;
}

// The processors this benchmark may run on (taskset's).
std::vector<int> OwnProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> out;
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &set))
                out.push_back(c);
        }
    }
    return out;
}

// Every thread of `pid` on processor `cpu` only.
void PinTo(pid_t pid, int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const pid_t tid = pid_t(std::atoi(task.path().filename().c_str()));
        if (tid > 0)
            ::sched_setaffinity(tid, sizeof(set), &set);
    }
}

struct Dashboard {
    const char* name;
    std::vector<std::string> args;  // the window's options
};

// The dashboards of one drive, side by side on one simulator: the plain
// window and the window drawn at the scales --fit gives on 800 x 480, on
// 1920 x 1080 and on 1280 x 720.
const std::vector<Dashboard> kDashboards = {
    {"plain 1024 x 600", {}},
    {"--fit on 800 x 480 (scale 0.78125)", {"--scale=0.78125"}},
    {"--fit on 1920 x 1080 (scale 1.8)", {"--scale=1.8"}},
    {"--fit on 1280 x 720 (scale 1.2)", {"--scale=1.2"}},
};

// The moving drive also measures the memory and how long a record waits for
// its frame.
int Drive(const char* self, const std::string& title, const std::string& scenario,
          double seconds, bool moving) {
    constexpr double kWarmUp = 5;
    PrivateFolder folder;
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + folder.Runtime(),
                                          "XDG_DATA_HOME=" + folder.Data()};
    const std::string trace = folder.File("trace");
    std::vector<std::string> simArgs = {"--speed", "1", "--quiet", "--trace", trace,
                                        "--dashboards",
                                        std::to_string(kDashboards.size() + 1)};
    if (!scenario.empty()) {
        const std::string file = folder.File("moving.txt");
        std::ofstream(file) << scenario;
        simArgs.insert(simArgs.end(), {"--scenario", file});
    }
    Child sim(TRIPBOARD_SIM, simArgs, env);
    if (!WaitForEntry(folder.Runtime() + "/copydata", 10)) {
        std::printf("drive: the simulator did not publish its window\n");
        return 1;
    }
    Child floorLink(self, {"--floor-link"}, env);
    std::vector<std::unique_ptr<Child>> dashboards;
    std::vector<std::string> frameLogs;
    for (std::size_t i = 0; i < kDashboards.size(); ++i) {
        // Each its own store (one dashboard per store), all on one link.
        auto e = env;
        const std::string data = folder.File("data" + std::to_string(i));
        e.back() = "XDG_DATA_HOME=" + data;
        frameLogs.push_back(folder.File("frames" + std::to_string(i)));
        e.push_back("TRIPBOARD_FRAME_LOG=" + frameLogs.back());
        if (const char* delay = std::getenv("TRIPBOARD_BENCH_FLUSH_DELAY_MS"); delay && *delay) {
            e.push_back(std::string("LD_PRELOAD=") + TRIPBOARD_FLUSH_FAULT);
            e.push_back(std::string("TRIPBOARD_FLUSH_DELAY_MS=") + delay);
        }
        dashboards.push_back(std::make_unique<Child>(TRIPBOARD_PROGRAM, kDashboards[i].args, e));
    }
    std::unique_ptr<Child> floorWindow, fairFloorWindow;
    if (moving) {
        floorWindow = std::make_unique<Child>(self, std::vector<std::string>{"--floor-window"}, env);
        fairFloorWindow =
            std::make_unique<Child>(self, std::vector<std::string>{"--fair-floor-window"}, env);
    }
    Sleep(kWarmUp);
    // The drive in five spells as well: how much the ratio moves within one
    // run, with the trip cycles, the frames and the machine's busy spells.
    constexpr int kSpells = 5;
    const auto cpuOf = [&] {
        std::vector<double> out = {CpuNs(floorLink.Pid())};
        for (auto& d : dashboards)
            out.push_back(CpuNs(d->Pid()));
        return out;
    };
    const double t0 = WallSeconds();
    const std::vector<double> start = cpuOf();
    std::vector<double> last = start;
    std::vector<double> spellRatios;
    // The processors differ (a virtual machine's most of all), and so would
    // the dashboards' CPU if each kept to one: each spell is cut in as many
    // turns as there are dashboards, and at every turn each dashboard moves
    // on to the next processor, so each spends the same time on each.
    const std::vector<int> processors = OwnProcessors();
    const bool rotate = processors.size() >= dashboards.size();
    const int turns = rotate ? int(dashboards.size()) : 1;
    int turn = 0;
    for (int i = 0; i < kSpells; ++i) {
        for (int t = 0; t < turns; ++t, ++turn) {
            if (rotate) {
                for (std::size_t d = 0; d < dashboards.size(); ++d)
                    PinTo(dashboards[d]->Pid(), processors[(d + turn) % dashboards.size()]);
            }
            Sleep(seconds / kSpells / turns);
        }
        const std::vector<double> now = cpuOf();
        if (now[0] > last[0])
            spellRatios.push_back((now[1] - last[1]) / (now[0] - last[0]));
        last = now;
    }
    const double t1 = WallSeconds();
    std::sort(spellRatios.begin(), spellRatios.end());
    const Memory ours = MemoryOf(dashboards[0]->Pid());
    const Memory floorMemory = floorWindow ? MemoryOf(floorWindow->Pid()) : Memory{};
    const Memory fairMemory = fairFloorWindow ? MemoryOf(fairFloorWindow->Pid()) : Memory{};
    bool allRunning = floorLink.Running() && (!floorWindow || floorWindow->Running()) &&
                      (!fairFloorWindow || fairFloorWindow->Running());
    for (auto& d : dashboards)
        allRunning = d->Running() && allRunning;
    for (auto& d : dashboards)
        d->Stop();
    floorLink.Stop();
    if (floorWindow)
        floorWindow->Stop();
    if (fairFloorWindow)
        fairFloorWindow->Stop();
    sim.Stop();
    if (!allRunning) {
        std::printf("drive: a program ended during the drive\n");
        return 1;
    }

    // Records sent within the window (wall ms); a gap of 50 ms starts a burst.
    std::vector<double> sent = Numbers(trace, 0);
    std::sort(sent.begin(), sent.end());
    long records = 0, bursts = 0;
    double lastSent = -1e18;
    for (double ms : sent) {
        const double s = ms / 1000;
        if (s >= t0 && s < t1) {
            ++records;
            if (s - lastSent > 0.05)
                ++bursts;
        }
        lastSent = s;
    }
    const double span = t1 - t0;
    const auto ms = [&](std::size_t i) { return (last[i] - start[i]) / 1e6 / span; };
    const double floorMs = ms(0);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    const std::size_t receivers = kDashboards.size() + 1;
    std::printf("%s: %.0f s at speed 1 after %.0f s of warm-up: %ld records in %ld bursts "
                "(%.2f bursts/s, to each of %zu)\n",
                title.c_str(), span, kWarmUp, records / long(receivers), bursts,
                double(bursts) / span, receivers);
    if (rotate) {
        std::printf("  each dashboard on each of processors %d to %d in turn, %d turns\n",
                    processors.front(), processors[dashboards.size() - 1], turn);
    } else {
        std::printf("  the dashboards share the processors (fewer than the dashboards)\n");
    }
    std::printf("  no-window floor %.2f ms/s\n", floorMs);
    for (std::size_t i = 0; i < kDashboards.size(); ++i) {
        // Each frame's time and how long the oldest record it shows waited
        // for it since its handling (the dashboard's own log, so a record
        // sent to another dashboard never counts).
        const std::vector<double> frames = Numbers(frameLogs[i], 0);
        const std::vector<double> waited = Numbers(frameLogs[i], 1);
        long painted = 0;
        std::vector<double> waits;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            if (frames[k] / 1e6 < t0 || frames[k] / 1e6 >= t1)
                continue;
            ++painted;
            if (k < waited.size() && waited[k] > 0)
                waits.push_back(waited[k] / 1000);
        }
        std::sort(waits.begin(), waits.end());
        const auto quantile = [&](double q) {
            return waits.empty() ? 0.0 : waits[std::min(waits.size() - 1, std::size_t(q * waits.size()))];
        };
        std::printf("  %-36s %.2f ms/s = %.2f x floor, %.2f x plain; %.2f frames/s, "
                    "%.2f frames per burst",
                    kDashboards[i].name, ms(i + 1), ratio(ms(i + 1), floorMs),
                    ratio(ms(i + 1), ms(1)), painted / span, ratio(double(painted), double(bursts)));
        // Where most moments change nothing, a record that changed nothing
        // waits for the next frame that something else asks for: the wait
        // says something only on the moving drive.
        if (moving) {
            std::printf("; a record waits for its frame at most %.1f ms (median %.1f, 99th "
                        "percentile %.1f)",
                        quantile(1), quantile(0.5), quantile(0.99));
        }
        std::printf("\n");
    }
    std::printf("  %s plain/floor = %.2f (target 3 or less); --fit 800 x 480 / plain = %.2f "
                "(target 1.0 or less); --fit 1920 x 1080 / plain = %.2f (target 1.6 or less); "
                "--fit 1280 x 720 / plain = %.2f\n",
                title.c_str(), ratio(ms(1), floorMs), ratio(ms(2), ms(1)), ratio(ms(3), ms(1)),
                ratio(ms(4), ms(1)));
    std::printf("  plain/floor in %d spells of %.0f s: %.2f to %.2f, median %.2f\n", kSpells,
                span / kSpells, spellRatios.empty() ? 0 : spellRatios.front(),
                spellRatios.empty() ? 0 : spellRatios.back(),
                spellRatios.empty() ? 0 : spellRatios[spellRatios.size() / 2]);
    if (!floorWindow)
        return 0;
    std::printf(
        "memory after %.0f s: tripboard resident %.1f MiB, private %.1f MiB, anonymous "
        "%.1f MiB; floor window resident %.1f MiB, private %.1f MiB, anonymous %.1f MiB\n",
        kWarmUp + span, ours.residentKb / 1024, ours.privateKb / 1024, ours.anonymousKb / 1024,
        floorMemory.residentKb / 1024, floorMemory.privateKb / 1024,
        floorMemory.anonymousKb / 1024);
    // A library's pages count as private only while no other process on the
    // machine maps them; the anonymous memory does not move with that.
    std::printf(
        "memory tripboard/floor window: resident = %.2f, private = %.2f, anonymous = %.2f "
        "(target 1.1 or less)\n",
        ratio(ours.residentKb, floorMemory.residentKb),
        ratio(ours.privateKb, floorMemory.privateKb),
        ratio(ours.anonymousKb, floorMemory.anonymousKb));
    std::printf(
        "memory tripboard/fair floor window (%.1f MiB resident, %.1f MiB anonymous): resident = "
        "%.2f (target 1.1 or less), anonymous = %.2f\n",
        fairMemory.residentKb / 1024, fairMemory.anonymousKb / 1024,
        ratio(ours.residentKb, fairMemory.residentKb),
        ratio(ours.anonymousKb, fairMemory.anonymousKb));
    return 0;
}

// The moving drive (the headline), then the first seconds of the built-in
// mixed drive, in which the car mostly stands or cruises.
int Drives(const char* self) {
    const double seconds = std::getenv("BENCH_DRIVE_SECONDS")
                               ? std::max(5.0, std::atof(std::getenv("BENCH_DRIVE_SECONDS")))
                               : 30.0;
    const std::string platform = ChoosePlatform();
    std::printf("platform: %s\n", platform.c_str());
    if (const int status = Drive(self, "moving drive", MovingDrive(seconds), seconds, true))
        return status;
    return Drive(self, "idle drive (mixed, its start)", "", seconds, false);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--floor-link") == 0)
        return FloorLink();
    if (argc >= 2 && std::strcmp(argv[1], "--floor-window") == 0)
        return FloorWindow(argc, argv, false);
    if (argc >= 2 && std::strcmp(argv[1], "--fair-floor-window") == 0)
        return FloorWindow(argc, argv, true);
    return Drives(argv[0]);
}
