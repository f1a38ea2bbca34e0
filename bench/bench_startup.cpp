// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to the first frame and peak memory of the dashboard window,
// against an empty Qt Widgets window with one chart and against a plain
// window with a label for every text of the dashboard in its face and size
// and two area charts with axes, each started as its own process in the same
// run, in turn; and the cost of one record's display update.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "display_fields.h"
#include "fair_floor_window.h"
#include "floor_window.h"
#include "layout.h"
#include "parameter_record.h"
#include "run_dashboard.h"
#include "unit1.h"
#include "unit2.h"

extern char** environ;

namespace {

// Each process's own folder, removed when it ends (a child's too: it returns
// from main).
std::string PrivateLinkDirectory() {
    static tb::bench::PrivateFolder folder;
    return folder.Runtime();
}

// A field of /proc/self/status in kB (VmRSS, RssAnon), 0 when absent.
long StatusKb(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) {
        return 0;
    }
    char line[256];
    long kb = 0;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            kb = std::atol(line + n + 1);
            break;
        }
    }
    std::fclose(f);
    return kb;
}

// Tells the parent (through fd) once the window's first frame is painted:
// "f", then its resident and anonymous memory at that moment in kB.
class FirstFrame : public QObject {
  public:
    FirstFrame(QWidget* w, int fd) : fd_(fd) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, [fd = fd_] {
                const std::string m = "f " + std::to_string(StatusKb("VmRSS")) + " " +
                                      std::to_string(StatusKb("RssAnon")) + "\n";
                [[maybe_unused]] auto n = ::write(fd, m.data(), m.size());
                QCoreApplication::quit();
            });
        }
        return false;
    }

  private:
    int fd_;
    bool done_ = false;
};

// A floor window: the empty one with a chart, or the fairer one with a label
// for every text of the window and two area charts.
template <typename Build>
int FloorChild(int argc, char** argv, int fd, Build build) {
    QApplication app(argc, argv);
    QWidget window;
    build(window);
    FirstFrame first(&window, fd);
    window.show();
    return app.exec();
}

// The program's own start-up: the application, Form1 with FormCreate, Form2.
int TripboardChild(int argc, char** argv, int fd) {
    QApplication app(argc, argv);
    tb::PrepareApplication(app, "tripboard");
    tb::DashboardConfig config;
    config.linkDirectory = PrivateLinkDirectory();
    config.storePath = PrivateLinkDirectory() + "/rashod.ini";
    tb::TForm1 form1(config);
    tb::TForm2 form2(form1.Report(), [&](double l) { form1.Logic().SetPendingRefuel(l); });
    form1.SetRefuelDialog(&form2);
    FirstFrame first(&form1, fd);
    form1.show();
    return app.exec();
}

struct StartUp {
    double ms = 0;
    long maxRssKb = 0;
    long rssKb = 0;   // at the first frame
    long anonKb = 0;  // at the first frame
};

StartUp Measure(const char* self, const char* mode) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    std::string fd = std::to_string(fds[1]);
    std::vector<char*> argv = {const_cast<char*>(self), const_cast<char*>(mode), fd.data(),
                               nullptr};
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) {
        return {};
    }
    ::close(fds[1]);
    char line[64] = {};
    const bool framed = ::read(fds[0], line, 1) == 1 && line[0] == 'f';
    const auto t1 = std::chrono::steady_clock::now();
    // The rest of the line (written in one write, under PIPE_BUF).
    if (framed) {
        [[maybe_unused]] auto n = ::read(fds[0], line + 1, sizeof line - 2);
    }
    ::close(fds[0]);
    long rss = 0, anon = 0;
    if (framed) {
        std::sscanf(line, "f %ld %ld", &rss, &anon);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!framed) {
        return {};
    }
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), usage.ru_maxrss, rss,
            anon};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// "median [min-max]" of the per-round ratios ours[i] / floor[i].
std::string RatioSpread(const std::vector<double>& ours, const std::vector<double>& floor) {
    std::vector<double> r;
    for (std::size_t i = 0; i < ours.size() && i < floor.size(); ++i) {
        if (floor[i] > 0) {
            r.push_back(ours[i] / floor[i]);
        }
    }
    if (r.empty()) {
        return "-";
    }
    std::sort(r.begin(), r.end());
    char out[96];
    std::snprintf(out, sizeof out, "per round %.2f [%.2f-%.2f]", r[r.size() / 2], r.front(),
                  r.back());
    return out;
}

// The fairer floor, measured in the same rounds: its start-up and memory
// beside tripboard's, with the per-round ratios' spread.
void FairFloorRatios(const char* platform, const std::vector<StartUp>& ours,
                     const std::vector<StartUp>& fair) {
    std::vector<double> om, fm, ok, fk, orss, frss, oanon, fanon;
    for (const StartUp& s : ours) {
        om.push_back(s.ms);
        ok.push_back(double(s.maxRssKb));
        orss.push_back(double(s.rssKb));
        oanon.push_back(double(s.anonKb));
    }
    for (const StartUp& s : fair) {
        fm.push_back(s.ms);
        fk.push_back(double(s.maxRssKb));
        frss.push_back(double(s.rssKb));
        fanon.push_back(double(s.anonKb));
    }
    int labels = 0;
    for (const tb::ControlRow& row : tb::FourTripLayout().controls) {
        labels += row.kind == tb::ControlKind::Text && !row.hidden;
    }
    std::cout << std::fixed << std::setprecision(1) << "platform " << platform << ": fair floor ("
              << labels
              << " labels in the window's faces and sizes, two area charts with axes): start-up "
              << Median(fm) << " ms, peak " << Median(fk) / 1024 << " MiB, resident at the first frame "
              << Median(frss) / 1024 << " MiB, anonymous " << Median(fanon) / 1024
              << " MiB; tripboard resident at the first frame " << Median(orss) / 1024
              << " MiB, anonymous " << Median(oanon) / 1024 << " MiB\n"
              << std::setprecision(2) << "startup tripboard/fair floor (" << platform
              << ") = " << Median(om) / Median(fm) << " (" << RatioSpread(om, fm)
              << "; target 1.0 or less)\n"
              << "peak memory tripboard/fair floor (" << platform << ") = "
              << Median(ok) / Median(fk) << " (" << RatioSpread(ok, fk) << "; target 1.1 or less)\n"
              << "resident memory at the first frame tripboard/fair floor (" << platform
              << ") = " << Median(orss) / Median(frss) << " (" << RatioSpread(orss, frss)
              << "; target 1.1 or less)\n"
              << "anonymous memory at the first frame tripboard/fair floor (" << platform
              << ") = " << Median(oanon) / Median(fanon) << " (" << RatioSpread(oanon, fanon)
              << ")" << std::endl;
}

void StartUpRatios(const char* self, const char* platform) {
    ::setenv("QT_QPA_PLATFORM", platform, 1);
    // Alternating pairs, medians: a single start-up on a shared machine moves by tens of per cent.
    constexpr int kPairs = 21;
    std::vector<double> floorMs, ourMs, floorKb, ourKb;
    std::vector<StartUp> ours, fair;
    for (int i = 0; i < kPairs; ++i) {
        // The fair floor's place in the round turns, so neither window always
        // starts right after the other.
        StartUp a;
        if (i % 2 == 0) {
            a = Measure(self, "--fair-floor-child");
        }
        const StartUp f = Measure(self, "--floor-child");
        const StartUp t = Measure(self, "--tripboard-child");
        if (i % 2 == 1) {
            a = Measure(self, "--fair-floor-child");
        }
        if (f.ms <= 0 || t.ms <= 0 || a.ms <= 0) {
            std::cout << "start-up: a child did not show its first frame" << std::endl;
            return;
        }
        floorMs.push_back(f.ms);
        ourMs.push_back(t.ms);
        floorKb.push_back(double(f.maxRssKb));
        ourKb.push_back(double(t.maxRssKb));
        ours.push_back(t);
        fair.push_back(a);
    }
    const double fm = Median(floorMs), tm = Median(ourMs);
    const double fk = Median(floorKb), tk = Median(ourKb);
    std::cout << std::fixed << std::setprecision(1) << "platform " << platform
              << ": start-up to first frame: tripboard " << tm << " ms, empty window with a chart "
              << fm << " ms\n"
              << "peak memory: tripboard " << tk / 1024 << " MiB, empty window with a chart "
              << fk / 1024 << " MiB\n"
              << std::setprecision(2) << "startup tripboard/floor (" << platform
              << ") = " << tm / fm << " (target 1.3 or less)\n"
              << "peak memory at the first frame tripboard/floor (" << platform << ") = " << tk / fk
              << std::endl;
    FairFloorRatios(platform, ours, fair);
}

// One parameter-84 record: three text fields change (the diagnostic line,
// the fuel used and its cost), through the logic into the widgets, painted.
void RecordDisplayUpdate(benchmark::State& state) {
    tb::DashboardConfig config;
    config.linkDirectory = PrivateLinkDirectory();
    config.storePath = PrivateLinkDirectory() + "/rashod.ini";
    tb::TForm1 form(config);
    // Each change painted at once: the cost of showing it, not of the pacing.
    form.removeEventFilter(&form.Pacer());
    form.show();
    QApplication::processEvents();
    const auto a = tb::EncodeParameterRecord("12.5", "Fuel,l");
    const auto b = tb::EncodeParameterRecord("12.75", "Fuel,l");
    bool flip = false;
    for (auto _ : state) {
        const auto& r = (flip = !flip) ? a : b;
        benchmark::DoNotOptimize(form.Logic().HandleRecord(84, r.data(), r.size()));
        QApplication::processEvents();
    }
}

// The floor: three plain labels given new texts and repainted.
void PlainLabelsUpdate(benchmark::State& state) {
    QWidget window;
    window.resize(1024, 600);
    QLabel l1(&window), l2(&window), l3(&window);
    l2.move(0, 40);
    l3.move(0, 80);
    window.show();
    QApplication::processEvents();
    bool flip = false;
    for (auto _ : state) {
        const QString v = (flip = !flip) ? QStringLiteral("12.5") : QStringLiteral("12.75");
        l1.setText("Fuel " + v + " l");
        l2.setText(v);
        l3.setText(v + "0");
        QApplication::processEvents();
    }
}

// A trip cycle's chart part: both series rebuilt with twenty points.
void ChartsRebuild(benchmark::State& state) {
    tb::DashboardConfig config;
    config.linkDirectory = PrivateLinkDirectory();
    config.storePath = PrivateLinkDirectory() + "/rashod.ini";
    tb::TForm1 form(config);
    // Each change painted at once: the cost of showing it, not of the pacing.
    form.removeEventFilter(&form.Pacer());
    form.show();
    QApplication::processEvents();
    double shift = 0;
    for (auto _ : state) {
        shift += 0.5;
        for (const char* s : {"Series1", "Series2"}) {
            form.ClearSeries(s);
            for (int i = 1; i <= 20; ++i) {
                form.AddSeriesPoint(s, 3 * i, (i * 7 + int(shift)) % 13, tb::kBlue);
            }
        }
        QApplication::processEvents();
    }
}

BENCHMARK(RecordDisplayUpdate)->UseRealTime();
BENCHMARK(PlainLabelsUpdate)->UseRealTime();
BENCHMARK(ChartsRebuild)->UseRealTime();

class TimeReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                time[r.run_name.function_name] = r.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> time;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--floor-child") == 0) {
        return FloorChild(argc, argv, std::atoi(argv[2]), tb::bench::BuildFloorWindow);
    }
    if (argc == 3 && std::strcmp(argv[1], "--fair-floor-child") == 0) {
        return FloorChild(argc, argv, std::atoi(argv[2]), tb::bench::BuildFairFloorWindow);
    }
    if (argc == 3 && std::strcmp(argv[1], "--tripboard-child") == 0) {
        return TripboardChild(argc, argv, std::atoi(argv[2]));
    }
    // Offscreen, and under the display when there is one.
    const std::string shown = tb::bench::ChoosePlatform();
    std::cout << "platform: " << shown << std::endl;
    StartUpRatios(argv[0], "offscreen");
    if (std::getenv("DISPLAY")) {
        StartUpRatios(argv[0], "xcb");
    }
    // The display updates below run offscreen, like the records benchmark.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    tb::PrepareApplication(app, "tripboard");
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time["RecordDisplayUpdate"];
    const double plain = reporter.time["PlainLabelsUpdate"];
    if (ours > 0 && plain > 0) {
        std::cout << std::fixed << std::setprecision(2)
                  << "record display tripboard/plain labels = " << ours / plain << std::endl;
    }
    benchmark::Shutdown();
    return 0;
}
