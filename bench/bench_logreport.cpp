// SPDX-License-Identifier: GPL-3.0-or-later
// tripboard-log's charts and page against its text report over the same
// rows, measured in the same run: the real program, run as its own process
// over logbooks of 10 years of days (3 653 rows), 20 000 days and 500 000
// rows, its wall time and peak memory (the median of its runs) beside those
// of `--days` printing the same rows as a table, the floor.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <vector>

#include "bench_support.h"
#include "logbook_file.h"
#include "logbook_row.h"

namespace {

struct Run {
    double seconds = 0;
    double peakMb = 0;
};

// The program with these arguments, its output thrown away; its wall time
// and peak resident memory.
Run RunOnce(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Run r;
    r.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("bench: %s ended with status %d\n", args[0].c_str(), status);
    }
    return r;
}

Run Median(const std::vector<std::string>& args, int runs) {
    std::vector<double> t, m;
    for (int i = 0; i < runs; ++i) {
        const Run r = RunOnce(args);
        t.push_back(r.seconds);
        m.push_back(r.peakMb);
    }
    std::sort(t.begin(), t.end());
    std::sort(m.begin(), m.end());
    return {t[t.size() / 2], m[m.size() / 2]};
}

// A logbook of days closed one after another from 2000-01-01, n rows, and
// the store beside it.
void WriteDays(const std::string& folder, std::size_t n) {
    std::string bytes = tb::logbook::HeaderLine() + "\r\n";
    const std::int64_t first = *tb::logbook::DaysFromCivil(2000, 1, 1);
    const std::size_t span = std::min<std::size_t>(n, 20'000);  // days; more rows share days
    for (std::size_t i = 0; i < n; ++i) {
        const auto day = first + static_cast<std::int64_t>(i % span);
        const int km = 20 + static_cast<int>(i * 37 % 80);
        bytes += "day," + tb::logbook::IsoDay(day + 1) + "T00:00:05+03:00," +
                 tb::logbook::IsoDay(day) + ",TripDay," + std::to_string(km) +
                 ".5,3.125,3600,7.00,123456.5,,,,tripboard\r\n";
    }
    FILE* f = std::fopen((folder + "/logbook.csv").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

int main() {
    tb::bench::PrivateFolder folder;
    const std::string program = TRIPBOARD_LOG;
    const std::string store = folder.File("rashod.ini");
    struct Size {
        const char* name;
        std::size_t rows;
        int runs;
    };
    for (const Size& size : {Size{"10 years of days", 3653, 9}, Size{"20 000 days", 20'000, 7},
                             Size{"500 000 rows", 500'000, 3}}) {
        WriteDays(folder.Path(), size.rows);
        const std::vector<std::string> base = {program, "--store", store, "--days"};
        const Run floor = Median(base, size.runs);
        struct Output {
            const char* what;
            std::vector<std::string> args;
        };
        for (const Output& o :
             {Output{"--days --chart PNG", {"--chart", folder.File("chart.png")}},
              Output{"--days --chart SVG", {"--chart", folder.File("chart.svg")}},
              Output{"--html", {"--html", folder.File("page.html")}}}) {
            std::vector<std::string> args = base;
            args.insert(args.end(), o.args.begin(), o.args.end());
            const Run r = Median(args, size.runs);
            std::printf(
                "%s: %s %.3f s, %.1f MB peak; the text report %.3f s, %.1f MB; "
                "time/floor = %.2f, memory/floor = %.2f (median of %d runs)\n",
                size.name, o.what, r.seconds, r.peakMb, floor.seconds, floor.peakMb,
                floor.seconds > 0 ? r.seconds / floor.seconds : 0,
                floor.peakMb > 0 ? r.peakMb / floor.peakMb : 0, size.runs);
            std::fflush(stdout);
        }
    }
    return 0;
}
