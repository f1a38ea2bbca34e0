// The bridge against adapters and vehicles that misbehave in ways a real one
// does: values that stop answering for a while, headers that cannot be turned
// off, a bus error on one PID, a vehicle without a speed, the ignition off,
// a WiFi adapter on TCP and a USB adapter that comes back under another name.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "elm_emulator.h"
#include "poller.h"
#include "readings_map.h"
#include "temp_dir.h"

namespace tb::obd {
namespace {

using namespace std::chrono_literals;
using test::ElmEmulator;
using test::EmulatorConfig;
using test::Headers;
using test::PidFault;

struct Seen {
    double wall;  // the vehicle clock when the pass was seen
    Published pass;
};

// A poller on its own thread against an emulator, its messages kept.
struct Rig {
    explicit Rig(EmulatorConfig config,
                 const std::function<void(PollerSettings&)>& tune = [](PollerSettings&) {})
        : emulator(std::move(config), dir.file("ttyOBD")), poller(Settings(tune)) {
        thread = std::thread([this] { poller.Run(); });
    }
    ~Rig() {
        poller.Stop();
        thread.join();
    }
    PollerSettings Settings(const std::function<void(PollerSettings&)>& tune) {
        PollerSettings s;
        s.device = emulator.DevicePath();
        s.timings = {1000ms, 500ms, 1000ms};
        s.reopenDelay = 300ms;
        s.retryDelay = 200ms;
        s.slowPeriod = 500ms;
        s.minPass = 50ms;
        s.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            messages.push_back(line);
        };
        tune(s);
        return s;
    }
    // Every pass published until the vehicle clock reaches `until`.
    std::vector<Seen> Watch(double until) {
        std::vector<Seen> seen;
        std::uint64_t last = 0;
        while (emulator.Elapsed() < until) {
            if (auto p = poller.TakeNewer(last)) {
                last = p->pass;
                seen.push_back({emulator.Elapsed(), *p});
            }
            std::this_thread::sleep_for(10ms);
        }
        return seen;
    }
    // Waits (generously) for the first pass that satisfies `want`.
    std::optional<Published> WaitFor(const std::function<bool(const Published&)>& want,
                                     std::chrono::seconds limit = 20s) {
        for (auto end = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(10ms))
            if (auto p = poller.TakeNewer(0); p && want(*p))
                return p;
        return std::nullopt;
    }
    std::size_t Said(const std::string& part) {
        std::lock_guard lock(logMutex);
        return std::size_t(std::count_if(messages.begin(), messages.end(), [&](const auto& m) {
            return m.find(part) != std::string::npos;
        }));
    }
    std::string Log() {
        std::lock_guard lock(logMutex);
        std::string all;
        for (const auto& m : messages)
            all += m + "\n";
        return all;
    }

    test::TempDir dir;
    ElmEmulator emulator;
    std::mutex logMutex;
    std::vector<std::string> messages;
    Poller poller;
    std::thread thread;
};

std::string RecordValue(const Published& p, std::int32_t id) {
    for (const auto& r : MapReadings(p.readings, 0))
        if (r.id == id)
            return r.value;
    return "(not sent)";
}

// Passes whose every read lay inside [from, to]: seen after from + one pass.
std::vector<Seen> Inside(const std::vector<Seen>& seen, double from, double to) {
    std::vector<Seen> out;
    for (std::size_t i = 1; i < seen.size(); ++i)
        if (seen[i - 1].wall >= from && seen[i].wall <= to)
            out.push_back(seen[i]);
    return out;
}

TEST(BridgeFaults, UnansweredValueIsUnknownForThePassNotTheLastOneAgain) {
    for (const char* answer : {"NO DATA", "STOPPED", "CAN ERROR"}) {
        EmulatorConfig config;
        config.script.segments = {{60, 55, 55}};
        config.pids = {0x04, 0x0C, 0x0D, 0x10};  // the fuel rate from the air flow
        config.faults = {{0x0D, 2.0, 4.0, answer},
                         {0x04, 2.0, 4.0, answer},
                         {0x10, 2.0, 4.0, answer}};
        Rig rig(config);
        const auto seen = rig.Watch(5.5);
        const auto during = Inside(seen, 2.0, 4.0);
        ASSERT_FALSE(during.empty()) << answer;
        for (const Seen& s : during) {
            const VehicleReadings& r = s.pass.readings;
            EXPECT_FALSE(r.speedKmh) << answer << " at " << s.wall;
            EXPECT_FALSE(r.loadPercent) << answer << " at " << s.wall;
            EXPECT_FALSE(r.fuelRateLph) << answer << " at " << s.wall;
            EXPECT_TRUE(r.rpm) << answer << " at " << s.wall;
            EXPECT_EQ(RecordValue(s.pass, 1), "(not sent)") << answer;
            EXPECT_EQ(RecordValue(s.pass, 86), "0.00") << answer;
            EXPECT_EQ(RecordValue(s.pass, 131), "0.0") << answer;
        }
        // The fuel counted over the gap is what the sent rates book: none.
        const double fuelIn = during.front().pass.readings.totals.fuelLitres;
        EXPECT_DOUBLE_EQ(during.back().pass.readings.totals.fuelLitres, fuelIn) << answer;
        const auto after = Inside(seen, 4.3, 5.5);
        ASSERT_FALSE(after.empty()) << answer;
        EXPECT_EQ(RecordValue(after.back().pass, 1), "55") << answer;
    }
}

TEST(BridgeFaults, AnswersWithHeadersTheAdapterKeepsAreRead) {
    for (Headers form : {Headers::kCan11, Headers::kCan29, Headers::kOlderBus}) {
        EmulatorConfig config;
        config.script.segments = {{60, 42, 42}};
        config.headers = form;
        config.can = form != Headers::kOlderBus;
        config.troubleCodes = {0x0133, 0x0301, 0x4123, 0xC001};  // two CAN frames
        Rig rig(config);
        const auto pass = rig.WaitFor([](const Published& p) {
            return p.readings.speedKmh && !p.readings.troubleCodes.empty();
        });
        ASSERT_TRUE(pass) << int(form) << "\n" << rig.Log();
        EXPECT_EQ(*pass->readings.speedKmh, 42) << int(form);
        EXPECT_EQ(*pass->readings.rpm, 800 + 42 * 35) << int(form);
        EXPECT_EQ(pass->readings.troubleCodes, config.troubleCodes) << int(form);
        EXPECT_EQ(rig.Said("ATH0"), 1u) << int(form) << "\n" << rig.Log();
    }
}

TEST(BridgeFaults, BusErrorOnOnePidKeepsTheOtherReadingsAndDoesNotReset) {
    EmulatorConfig config;
    config.script.segments = {{60, 60, 60}};
    config.faults = {{0x0C, 1.5, 8.0, "CAN ERROR"}};
    Rig rig(config, [](PollerSettings& s) { s.retryDelay = 1000ms; });
    const auto seen = rig.Watch(8.0);
    const auto during = Inside(seen, 1.5, 8.0);
    // Passes go on at their pace: far more than one a second.
    ASSERT_GT(during.size(), 12u) << rig.Log();
    for (const Seen& s : during) {
        EXPECT_FALSE(s.pass.readings.rpm) << s.wall;
        EXPECT_EQ(RecordValue(s.pass, 1), "60") << s.wall;
    }
    const auto commands = rig.emulator.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "ATZ"), 1) << rig.Log();
    // The distance goes on too.
    EXPECT_GT(during.back().pass.readings.totals.distanceKm,
              during.front().pass.readings.totals.distanceKm);
}

TEST(BridgeFaults, VehicleWithoutSpeedStillCountsEngineTimeAndSaysSoOnce) {
    EmulatorConfig config;
    config.script.segments = {{60, 30, 30}};
    config.pids = {0x0C, 0x20, 0x40, 0x5E};  // engine speed and fuel rate, no vehicle speed
    Rig rig(config);
    const auto seen = rig.Watch(4.0);
    ASSERT_GT(seen.size(), 3u);
    const TripTotals& first = seen.front().pass.readings.totals;
    const TripTotals& last = seen.back().pass.readings.totals;
    // Engine time goes on with the clock (the watcher sees each pass a little late).
    const double watched = seen.back().wall - seen.front().wall;
    EXPECT_GT(last.engineSeconds - first.engineSeconds, 0.5 * watched);
    EXPECT_LT(last.engineSeconds - first.engineSeconds, watched + 0.5);
    EXPECT_GT(last.fuelLitres, first.fuelLitres);
    EXPECT_EQ(last.distanceKm, 0);
    EXPECT_EQ(rig.Said("distance"), 1u) << rig.Log();
}

TEST(BridgeFaults, NoVehicleBusIsAskedAgainEverySecondAndSaidOnce) {
    EmulatorConfig config;
    config.script.segments = {{60, 20, 20}};
    config.unableToConnectFor = 4.0;
    // The reopening period is longer than the retry: they must not be mixed up.
    Rig rig(config, [](PollerSettings& s) {
        s.reopenDelay = 5000ms;
        s.retryDelay = 1000ms;
    });
    ASSERT_TRUE(rig.WaitFor([](const Published& p) { return p.readings.speedKmh.has_value(); }));
    const auto commands = rig.emulator.Commands();
    const auto times = rig.emulator.CommandTimes();
    std::vector<double> asked;
    for (std::size_t i = 0; i < commands.size(); ++i)
        if (commands[i] == "0100")
            asked.push_back(times[i]);
    ASSERT_GE(asked.size(), 2u);
    double shortest = 1e9;
    for (std::size_t i = 1; i < asked.size(); ++i)
        shortest = std::min(shortest, asked[i] - asked[i - 1]);
    EXPECT_LT(shortest, 2.5);
    EXPECT_GE(shortest, 0.9);
    EXPECT_EQ(rig.Said("UNABLE TO CONNECT"), 1u) << rig.Log();
}

TEST(BridgeFaults, ProblemThatClearsAndComesBackIsSaidAgain) {
    EmulatorConfig config;
    config.script.segments = {{120, 20, 20}};
    Rig rig(config);
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(rig.WaitFor([](const Published& p) { return p.readings.speedKmh.has_value(); }))
            << round;
        rig.emulator.SetIgnition(false);
        for (auto end = std::chrono::steady_clock::now() + 20s;
             rig.Said("UNABLE TO CONNECT") < std::size_t(round) &&
             std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(rig.Said("UNABLE TO CONNECT"), std::size_t(round)) << rig.Log();
        rig.emulator.SetIgnition(true);
        const std::uint64_t before = rig.poller.TakeNewer(0)->pass;
        ASSERT_TRUE(rig.WaitFor([&](const Published& p) { return p.pass > before + 2; })) << round;
    }
}

TEST(BridgeFaults, ExchangeLogHoldsEveryCommandAndAnswerTimestamped) {
    EmulatorConfig config;
    config.script.segments = {{60, 33, 33}};
    test::TempDir dir;
    const std::string path = dir.file("exchanges.log");
    {
        std::string error;
        auto log = ExchangeLog::Open(path, &error);
        ASSERT_TRUE(log) << error;
        Rig rig(config, [&](PollerSettings& s) { s.exchangeLog = log; });
        ASSERT_TRUE(rig.WaitFor([](const Published& p) { return p.pass > 3; }));
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::regex sent(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z > ATZ$)");
    const std::regex answer(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z < 410D21\\r\\r>$)");
    bool sawSent = false, sawAnswer = false;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        sawSent = sawSent || std::regex_match(line, sent);
        sawAnswer = sawAnswer || std::regex_match(line, answer);
    }
    EXPECT_TRUE(sawSent) << all;
    EXPECT_TRUE(sawAnswer) << all;  // 33 km/h is 0x21
    EXPECT_NE(all.find("> 010C"), std::string::npos);
}

// The same drive over the serial line and over a WiFi adapter's TCP port:
// the same readings, and a lost adapter reopened without counting the gap.
TEST(BridgeFaults, AdapterLostAndBackOnEitherTransportCountsNothingOfTheGap) {
    for (bool tcp : {false, true}) {
        EmulatorConfig config;
        config.script.segments = {{120, 72, 72}};  // 0.02 km a second
        config.tcp = tcp;
        Rig rig(config);
        if (tcp) {
            EXPECT_EQ(rig.emulator.DevicePath().rfind("tcp://127.0.0.1:", 0), 0u);
        }
        const auto first = rig.WaitFor([](const Published& p) {
            return p.pass >= 3 && p.readings.totals.distanceKm > 0;
        });
        ASSERT_TRUE(first) << tcp << "\n" << rig.Log();
        EXPECT_EQ(*first->readings.speedKmh, 72) << tcp;
        const double unplugged = rig.emulator.Elapsed();
        rig.emulator.Unplug();
        // Shorter than the longest step the counters integrate, so a count
        // across the gap would show.
        const auto gap = rig.Watch(unplugged + 1.5);
        EXPECT_LE(gap.size(), 1u) << tcp;  // at most a pass that was under way
        const double plugged = rig.emulator.Elapsed();
        const double atPlug = rig.poller.TakeNewer(0)->readings.totals.distanceKm;
        rig.emulator.Plug();
        const auto after = rig.WaitFor(
            [&](const Published& p) { return p.readings.totals.distanceKm > atPlug; });
        const double seen = rig.emulator.Elapsed();
        ASSERT_TRUE(after) << tcp << " not reopened\n" << rig.Log();
        // All that was counted was driven with the adapter in.
        EXPECT_LE(after->readings.totals.distanceKm, 0.02 * (unplugged + seen - plugged) + 1e-9)
            << tcp << ": gap of " << plugged - unplugged << " s";
    }
}

TEST(BridgeFaults, StableNameThatComesBackOnAnotherTerminalIsFoundAgain) {
    EmulatorConfig config;
    config.script.segments = {{60, 40, 40}};
    Rig rig(config);
    ASSERT_TRUE(rig.WaitFor([](const Published& p) { return p.readings.speedKmh.has_value(); }));
    const std::string first = rig.emulator.TerminalName();
    rig.emulator.Replug();
    ASSERT_NE(rig.emulator.TerminalName(), first);
    const std::size_t resets = [&] {
        const auto c = rig.emulator.Commands();
        return std::size_t(std::count(c.begin(), c.end(), "ATZ"));
    }();
    const std::uint64_t before = rig.poller.TakeNewer(0)->pass;
    ASSERT_TRUE(rig.WaitFor([&](const Published& p) { return p.pass > before + 3; }))
        << rig.Log();
    const auto c = rig.emulator.Commands();
    EXPECT_EQ(std::size_t(std::count(c.begin(), c.end(), "ATZ")), resets + 1) << rig.Log();
}

}  // namespace
}  // namespace tb::obd
