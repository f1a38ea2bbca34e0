// SPDX-License-Identifier: GPL-3.0-or-later
// The logbook end to end: tarmolink-sim's midnight drive with both builds'
// real windows on one store, each in its own process, their clocks near
// midnight on a month's last day; the driver refuels through the real dialog
// and resets trips with the real buttons. Every row must equal, digit for digit, what the store
// held just before its reset. Then tripboard-log reads that logbook: its tables, its CSV (read back
// with Python's csv module) and its chart.
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "cli_support.h"
#include "fake_clock.h"
#include "logbook_file.h"
#include "number_text.h"
#include "reset_observer.h"
#include "temp_dir.h"

namespace tb::test {
namespace {

namespace fs = std::filesystem;
using logbook::LogRow;

std::string FileOrEmpty(const std::string& path) {
    return fs::exists(path) ? ReadFile(path) : std::string();
}

using Ini = std::map<std::string, std::map<std::string, std::string>>;

Ini ParseIni(const std::string& bytes) {
    Ini ini;
    std::istringstream in(bytes);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            ini[section].emplace(line.substr(0, eq), line.substr(eq + 1));
        }
    }
    return ini;
}

std::string Value(const Ini& ini, const std::string& section, const std::string& key) {
    const auto s = ini.find(section);
    if (s == ini.end()) {
        return "0";
    }
    const auto k = s->second.find(key);
    return k == s->second.end() ? "0" : k->second;
}

struct Witnessed {
    int kind = 0;
    std::string section;
    bool stamped = false;
    std::string before, after;  // the store's bytes
};

// The resets a witness dashboard noted, in order.
std::vector<Witnessed> ReadWitness(const std::string& path) {
    std::vector<Witnessed> out;
    std::istringstream in(FileOrEmpty(path));
    std::string word;
    while (in >> word && word == "event") {
        Witnessed w;
        in >> w.kind >> w.section >> w.stamped;
        for (std::string* bytes : {&w.before, &w.after}) {
            std::size_t n = 0;
            in >> word >> n;
            in.get();
            bytes->resize(n);
            in.read(bytes->data(), static_cast<std::streamsize>(n));
        }
        const bool rollOver = w.kind == static_cast<int>(ResetEvent::Kind::DayClosed) ||
                              w.kind == static_cast<int>(ResetEvent::Kind::MonthClosed);
        if (!rollOver || w.stamped) {
            out.push_back(std::move(w));
        }
    }
    return out;
}

// One build's dashboard in its own process, told what to do through numbered
// command files.
class WitnessDashboard {
  public:
    WitnessDashboard(const std::string& build, const std::string& store, const TempDir& dir)
        : control_(dir.file(build)), witness_(dir.file(build + ".witness")) {
        fs::create_directory(control_);
        process_ = std::make_unique<ChildProcess>(
            WITNESS_DASHBOARD,
            std::vector<std::string>{build, store, control_, witness_,
                                     std::to_string(DateTimeMs({2027, 1, 31}, 23, 50))});
    }
    // Runs a command and waits until it is done.
    bool Do(const std::string& command) {
        char name[32];
        std::snprintf(name, sizeof name, "/cmd-%04d", ++count_);
        { std::ofstream(control_ + "/tmp") << command << '\n'; }
        fs::rename(control_ + "/tmp", control_ + name);
        std::snprintf(name, sizeof name, "/done-%04d", count_);
        return WaitForFile(control_ + name, 120000);
    }
    std::vector<Witnessed> Seen() const { return ReadWitness(witness_); }
    void Stop() { process_->Signal(SIGTERM), process_->Wait(20000); }

  private:
    std::string control_, witness_;
    std::unique_ptr<ChildProcess> process_;
    int count_ = 0;
};

// Waits for a condition with a generous limit for a loaded machine (a guard
// against a hang, not a timing).
template <class F>
bool WaitLong(F done) {
    for (int i = 0; i < 12000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::size_t RowsIn(const std::string& logPath) {
    try {
        return fs::exists(logPath) ? logbook::ReadLogbook(logPath).rows.size() : 0;
    } catch (const logbook::LogbookError&) {
        return 0;
    }
}

TEST(LogbookEndToEnd, RowsEqualTheStoreBeforeEachResetAndTheReportReadsThem) {
    TempDir dir;
    const std::string store = dir.file("tripboard/rashod.ini");
    const std::string logPath = logbook::LogbookPathFor(store);
    ChildProcess sim(TARMOLINK_SIM, {"--scenario", "midnight", "--speed", "2", "--quiet"});
    ASSERT_TRUE(WaitForServerWindow(20000));
    WitnessDashboard four("tripboard", store, dir);
    WitnessDashboard two("tripboard-ab", store, dir);
    const auto stored = [&](const char* section, const char* key) {
        return Value(ParseIni(FileOrEmpty(store)), section, key);
    };

    // Driving before midnight: the day's distance grows, and a fresh store's
    // stamps close nothing.
    ASSERT_TRUE(WaitLong([&] { return ToFloat(stored("TripDay", "Trip")) > 0.1; }));
    EXPECT_EQ(RowsIn(logPath), 0u);

    // Midnight, and with it the month's end.
    const std::string midnight = "midnight " + std::to_string(DateTimeMs({2027, 2, 1}, 0, 0, 1));
    ASSERT_TRUE(four.Do(midnight));
    ASSERT_TRUE(two.Do(midnight));
    ASSERT_TRUE(WaitLong([&] { return RowsIn(logPath) >= 2; }));

    // The fuel stop: "Полный бак" on one, 20 litres on the other; then a trip
    // reset button on each.
    ASSERT_TRUE(four.Do("full"));
    ASSERT_TRUE(WaitLong([&] { return RowsIn(logPath) >= 3; }));
    ASSERT_TRUE(two.Do("refuel 20"));
    ASSERT_TRUE(WaitLong([&] { return RowsIn(logPath) >= 4; }));
    ASSERT_TRUE(two.Do("click Button9"));    // "Сброс Трип Б"
    ASSERT_TRUE(four.Do("click Button11"));  // "Сброс Трип C"
    four.Stop();
    two.Stop();
    sim.Signal(SIGTERM);
    sim.Wait(20000);

    const logbook::Contents log = logbook::ReadLogbook(logPath);
    EXPECT_TRUE(log.bad.empty());
    EXPECT_FALSE(log.tornTail);
    ASSERT_EQ(log.rows.size(), 6u);
    std::map<std::string, std::vector<Witnessed>> seen = {{"tripboard", four.Seen()},
                                                          {"tripboard-ab", two.Seen()}};
    std::map<std::string, std::size_t> taken;
    std::vector<std::string> events;
    for (const LogRow& row : log.rows) {
        SCOPED_TRACE(row.event + " " + row.section + " by " + row.program);
        events.push_back(row.event + " " + row.section);
        const auto& noted = seen[row.program];
        ASSERT_LT(taken[row.program], noted.size());
        const Witnessed& w = noted[taken[row.program]++];
        const Ini before = ParseIni(w.before), after = ParseIni(w.after);
        EXPECT_EQ(row.section, w.section);
        EXPECT_EQ(row.distance, Value(before, row.section, "Trip"));
        EXPECT_EQ(row.fuel, Value(before, row.section, "Fuel"));
        EXPECT_EQ(row.engineTime, Value(before, row.section, "EngineTime"));
        EXPECT_EQ(row.odometer, Value(before, "TripTotal", "Trip"));
        EXPECT_EQ(row.at.substr(0, 10), "2027-02-01");
        if (row.event == "day") {
            EXPECT_EQ(row.period, logbook::IsoDayFromStamp(Value(before, "TripDay", "Date")));
            EXPECT_EQ(row.period, "2027-01-31");
            EXPECT_EQ(Value(after, "TripDay", "Date"), "01.02.2027");
        } else if (row.event == "month") {
            EXPECT_EQ(row.period, "2027-01");
            EXPECT_EQ(Value(after, "TripMonth", "Date"), "02.2027");
        } else if (row.event == "trip") {
            EXPECT_EQ(Value(after, row.section, "Trip"), "0") << "the section was reset";
        } else {
            EXPECT_EQ(row.levelBefore, Value(before, "TripTank", "FuelLevel"));
            const double level = ToFloat(row.levelBefore);
            const double litres = row.entered == "full" ? 36 : ToFloat(row.entered);
            EXPECT_EQ(row.levelAfter, FloatText(litres + level > 36 ? 36 : level + litres));
        }
    }
    for (const auto& [program, noted] : seen) {
        EXPECT_EQ(taken[program], noted.size()) << program << ": a reset without its row";
    }
    EXPECT_EQ(events, (std::vector<std::string>{"day TripDay", "month TripMonth", "refuel TripTank",
                                                "refuel TripTank", "trip TripB", "trip TripC"}));
    EXPECT_EQ(log.rows[2].entered, "full");
    EXPECT_EQ(log.rows[2].program, "tripboard");
    EXPECT_EQ(log.rows[3].entered, "20");
    EXPECT_EQ(log.rows[3].program, "tripboard-ab");
    const std::string program = "'" TRIPBOARD_LOG "' --store '" + store + "'";

    // The overview and the tanks as tables.
    std::string out;
    ASSERT_EQ(RunCommand(program + " 2>&1", out), 0) << out;
    for (const char* text :
         {"TripDay", "Last Days", "2027-01-31", "Last Months", "2027-01", "Last Tanks", "full"}) {
        EXPECT_NE(out.find(text), std::string::npos) << text << " in\n" << out;
    }
    ASSERT_EQ(RunCommand(program + " --trips --from 2027-02-01 2>&1", out), 0) << out;
    EXPECT_NE(out.find("Trip resets"), std::string::npos) << out;

    // The CSV, read back by Python's csv module as a spreadsheet reads it,
    // byte-order mark and all.
    const std::string csv = dir.file("all.csv");
    ASSERT_EQ(RunCommand(program + " --csv '" + csv + "' >/dev/null 2>&1", out), 0);
    const std::string python =
        "python3 -c 'import csv, sys\n"
        "rows = list(csv.DictReader(open(sys.argv[1], newline=\"\", encoding=\"utf-8-sig\")))\n"
        "for r in rows:\n"
        "    float(r[\"distance_km\"]); float(r[\"odometer_km\"])\n"
        "    print(r[\"event\"], r[\"section\"], r[\"distance_km\"], r[\"entered_l\"], "
        "r[\"program\"])\n' '" +
        csv + "'";
    ASSERT_EQ(RunCommand(python, out), 0) << out;
    std::string expected;
    for (const LogRow& r : log.rows) {
        expected +=
            r.event + " " + r.section + " " + r.distance + " " + r.entered + " " + r.program + "\n";
    }
    EXPECT_EQ(out, expected);

    // The chart, kept with the build's artifacts.
    const std::string chart = dir.file("days.png");
    ASSERT_EQ(RunCommand(program + " --days --chart '" + chart + "' >/dev/null 2>&1", out), 0);
    ASSERT_TRUE(fs::exists(chart));
    EXPECT_GT(fs::file_size(chart), 1000u);
    EXPECT_EQ(ReadFile(chart).substr(1, 3), "PNG");
    fs::create_directories(TRIPBOARD_ARTIFACTS_DIR);
    fs::copy_file(chart, std::string(TRIPBOARD_ARTIFACTS_DIR) + "/logbook-chart.png",
                  fs::copy_options::overwrite_existing);
}

// A missing logbook is the state before the first reset; a garbled one gets
// a clear error, a bad line is named and skipped, never a crash.
TEST(LogbookReport, MissingLogbookIsNoErrorGarbledOneIsAndABadLineIsSkipped) {
    TempDir dir;
    const std::string program = "'" TRIPBOARD_LOG "' --store '" + dir.file("rashod.ini") + "'";
    std::string out;
    // Before the first reset there is no logbook: a normal first state.
    EXPECT_EQ(RunCommand(program + " --days 2>&1", out), 0);
    EXPECT_NE(out.find("No resets logged yet: tripboard and tripboard-ab start the logbook " +
                       dir.file("logbook.csv") + " at the first reset"),
              std::string::npos)
        << out;
    std::FILE* f = std::fopen(dir.file("logbook.csv").c_str(), "w");
    std::fputs("some,other,file\n", f);
    std::fclose(f);
    EXPECT_EQ(RunCommand(program + " --days 2>&1", out), 1);
    EXPECT_NE(out.find("line 1: not a logbook header"), std::string::npos) << out;
    EXPECT_EQ(RunCommand(program + " --weeks 2>&1", out), 2);
    EXPECT_NE(out.find("unknown option '--weeks'"), std::string::npos) << out;
    // A bad line is named with its number and skipped; the rest is reported.
    {
        std::ofstream bad(dir.file("good.csv"), std::ios::binary);
        bad << logbook::HeaderLine() << "\r\n"
            << "day,2027-02-01T00:00:01,2027-01-31,TripDay,1,0.1,60,10.00,5,,,,tripboard\r\n"
            << "day,half\r\n"
            << "refuel,2027-02-01T10:00:00,,TripTank,1,0.1,60,10.00,5,-1,full,35,tripboard\r\n";
    }
    const std::string good = program + " --logbook '" + dir.file("good.csv") + "'";
    ASSERT_EQ(RunCommand(good + " --days 2>&1", out), 0) << out;
    EXPECT_NE(out.find(dir.file("good.csv") + " line 3: 2 fields, not 13; skipped"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("2027-01-31"), std::string::npos) << out;

    // An export never goes over the logbook it reads.
    EXPECT_EQ(RunCommand(program + " --csv '" + dir.file("logbook.csv") + "' 2>&1", out), 2);
    EXPECT_NE(out.find("will not write over " + dir.file("logbook.csv")), std::string::npos) << out;
    EXPECT_EQ(test::ReadFile(dir.file("logbook.csv")), "some,other,file\n");
    EXPECT_EQ(RunCommand(program + " --help", out), 0);
    EXPECT_EQ(out.rfind("usage: tripboard-log", 0), 0u) << out;
}

}  // namespace
}  // namespace tb::test
