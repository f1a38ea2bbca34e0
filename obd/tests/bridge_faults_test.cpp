// SPDX-License-Identifier: GPL-3.0-or-later
// The bridge against adapters and vehicles that misbehave in ways a real one
// does: values that stop answering for a while, headers that cannot be turned
// off, a bus error on one PID, a vehicle without a speed, the ignition off,
// a WiFi adapter on TCP and a USB adapter that comes back under another name.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "elm_emulator.h"
#include "poller.h"
#include "readings_map.h"
#include "tcp_port.h"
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
            EXPECT_FALSE(r.fuelRateLph) << answer << " at " << s.wall;
            EXPECT_TRUE(r.rpm) << answer << " at " << s.wall;
            EXPECT_EQ(RecordValue(s.pass, 1), "(not sent)") << answer;
            EXPECT_EQ(RecordValue(s.pass, 86), "0.00") << answer;
            EXPECT_EQ(RecordValue(s.pass, 131), "0.0") << answer;
        }
        // The load is read in turn, wanted every 0.1 s here: unknown from its
        // first read in the fault on, never the value before it.
        for (const Seen& s : Inside(seen, 2.25, 4.0))
            EXPECT_FALSE(s.pass.readings.loadPercent) << answer << " at " << s.wall;
        // The fuel counted over the gap is what the sent rates book: none.
        const double fuelIn = during.front().pass.readings.totals.fuelLitres;
        EXPECT_DOUBLE_EQ(during.back().pass.readings.totals.fuelLitres, fuelIn) << answer;
        const auto after = Inside(seen, 4.3, 5.5);
        ASSERT_FALSE(after.empty()) << answer;
        EXPECT_EQ(RecordValue(after.back().pass, 1), "55") << answer;
    }
}

// Headers kept on in every bus form, and the clones that refuse a setting
// with their headers off (as the ELM327 is after ATZ): all are read, and
// each refusal said once.
TEST(BridgeFaults, CloneAdaptersAreReadWhateverTheirHeadersAndRefusals) {
    struct Case {
        Headers form;
        std::set<std::string> refuses;
        const char* said;
    };
    const Case cases[] = {
        {Headers::kCan11, {}, "ATH0"},
        {Headers::kCan29, {}, "ATH0"},
        {Headers::kOlderBus, {}, "ATH0"},
        {Headers::kOff, {"ATH0"}, "ATH0"},
        {Headers::kOff, {"ATH0", "ATS0"}, "ATS0, ATH0"},
        {Headers::kCan11, {"ATS0"}, "ATS0, ATH0"},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(int(c.form)) + " refusing " + c.said;
        EmulatorConfig config;
        config.script.segments = {{60, 42, 42}};
        config.headers = c.form;
        config.refuses = c.refuses;
        config.can = c.form != Headers::kOlderBus;
        config.troubleCodes = {0x0133, 0x0301, 0x4123, 0xC001};  // two CAN frames
        Rig rig(config);
        const auto pass = rig.WaitFor([](const Published& p) {
            return p.readings.speedKmh && p.readings.troubleCodes && !p.readings.troubleCodes->empty();
        });
        ASSERT_TRUE(pass) << name << "\n" << rig.Log();
        EXPECT_EQ(*pass->readings.speedKmh, 42) << name;
        EXPECT_EQ(*pass->readings.rpm, 800 + 42 * 35) << name;
        EXPECT_EQ(pass->readings.troubleCodes, config.troubleCodes) << name;
        EXPECT_EQ(rig.Said("the adapter refused " + std::string(c.said) + ";"), 1u)
            << name << "\n" << rig.Log();
        EXPECT_EQ(rig.Said("carry headers"), c.form == Headers::kOff ? 0u : 1u) << name;
    }
}

// With headers on, the gearbox (7E9, 18DAF118) answering standing still
// before the engine does not make the car stand: the engine's values count.
TEST(BridgeFaults, EngineModuleIsTakenWhenAnotherAnswersFirst) {
    for (Headers form : {Headers::kCan11, Headers::kCan29, Headers::kOlderBus}) {
        EmulatorConfig config;
        config.script.segments = {{60, 60, 60}};
        config.headers = form;
        config.can = form != Headers::kOlderBus;
        config.transmission = true;
        Rig rig(config);
        const auto pass = rig.WaitFor([](const Published& p) {
            return p.readings.totals.distanceKm > 0 || p.pass > 10;
        });
        ASSERT_TRUE(pass) << int(form) << "\n" << rig.Log();
        EXPECT_EQ(pass->readings.speedKmh, 60) << int(form);
        EXPECT_EQ(pass->readings.rpm, 800 + 60 * 35) << int(form);
        EXPECT_GT(pass->readings.totals.distanceKm, 0) << int(form);
        EXPECT_EQ(pass->readings.totals.standingFuelLitres, 0) << int(form);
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

// A slow clone (a quarter of a second an answer; the gap rule shortened to
// 1.5 s so that the test needs few passes): the values read in turn are
// spread over the passes, so no step between two fast samples grows into a
// gap, and every step counts its distance.
TEST(BridgeFaults, SlowAdapterKeepsThePaceOfTheFastSamples) {
    EmulatorConfig config;
    config.script.segments = {{60, 72, 72}};  // 0.02 km a second
    config.answerSeconds = 0.25;
    Rig rig(config, [](PollerSettings& s) { s.maxStepSeconds = 1.5; });
    std::vector<Seen> seen;
    for (auto end = std::chrono::steady_clock::now() + 30s;
         seen.size() < 5 && std::chrono::steady_clock::now() < end;) {
        for (const Seen& s : rig.Watch(rig.emulator.Elapsed() + 0.5))
            if (seen.empty() || s.pass.pass > seen.back().pass.pass)
                seen.push_back(s);
    }
    ASSERT_GE(seen.size(), 5u) << rig.Log();
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i].pass.readings.totals.distanceKm,
                  seen[i - 1].pass.readings.totals.distanceKm)
            << "pass " << seen[i].pass.pass << " at " << seen[i].wall << "\n" << rig.Log();
    const double driven = 0.02 * (seen.back().wall - seen.front().wall);
    EXPECT_NEAR(seen.back().pass.readings.totals.distanceKm -
                    seen.front().pass.readings.totals.distanceKm,
                driven, 0.1 * driven);
}

// Without a fuel rate or an air flow, the estimate from manifold pressure
// takes the engine's corrections as they are read: the commanded ratio and
// both trims, and no fuel at all while the fuel is cut on overrun; --ve and
// --fuel-factor scale it.
TEST(BridgeFaults, SpeedDensityTakesTheEnginesOwnCorrections) {
    EmulatorConfig config;
    config.script.segments = {{4, 60, 60}, {60, 60, 60, true, true}};  // cruising, then coasting
    config.pids = {0x03, 0x04, 0x06, 0x07, 0x0B, 0x0C, 0x0D, 0x0F, 0x20, 0x40, 0x44};
    config.shortTrimPercent = -3.9;  // sent as 123: -3.906 %
    config.longTrimPercent = 2.5;    // 131: 2.344 %
    config.equivalenceRatio = 1.1;   // 36045 / 32768
    Rig rig(config, [](PollerSettings& s) {
        s.displacementLitres = 1.6;
        s.volumetricEfficiency = 0.8;
        s.fuelFactor = 1.2;
    });
    // 60 km/h: 65 kPa, 2900 rpm, 25 °C; petrol 14.7:1 at 745 g/l.
    const double air = 65 * 1.6 * 0.8 / (8.314 * 298.15) * 2900 / 120 * 28.97;
    const double trims = (123 - 128 + 131 - 128) * 100.0 / 128;
    const double expected = air * (36045 / 32768.0) / 14.7 * 3600 / 745 * (1 + trims / 100) * 1.2;
    const auto cruising = rig.WaitFor([&](const Published& p) {
        return p.readings.fuelRateLph && std::fabs(*p.readings.fuelRateLph - expected) < 1e-9;
    });
    ASSERT_TRUE(cruising) << expected << " l/h never sent; last "
                          << rig.poller.TakeNewer(0)->readings.fuelRateLph.value_or(-1) << "\n"
                          << rig.Log();
    EXPECT_EQ(rig.Said("with the engine's commanded ratio (44), short-term trim (06), long-term "
                       "trim (07), fuel cut (03)"),
              1u)
        << rig.Log();
    const auto cut = rig.WaitFor([](const Published& p) {
        return p.readings.rpm > 0 && p.readings.fuelRateLph == 0.0;
    });
    ASSERT_TRUE(cut) << rig.Log();
    const auto later = rig.WaitFor([&](const Published& p) { return p.pass > cut->pass + 3; });
    ASSERT_TRUE(later);
    EXPECT_EQ(later->readings.fuelRateLph, 0.0);
    EXPECT_EQ(later->readings.totals.fuelLitres, cut->readings.totals.fuelLitres);
    EXPECT_GT(later->readings.totals.engineSeconds, cut->readings.totals.engineSeconds);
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

// A vehicle without a fuel source is told the driver in words, with what
// would give one.
TEST(BridgeFaults, MissingFuelSourceIsSaidWithWhatWouldGiveOne) {
    struct Case {
        std::set<std::uint8_t> pids;
        const char* said;
    };
    const Case cases[] = {
        {{0x0C, 0x0D}, "nor its manifold pressure (PID 0B); fuel is sent as 0"},
        {{0x0B, 0x0C, 0x0D}, "give the engine's size with --displacement LITRES"},
    };
    for (const Case& c : cases) {
        EmulatorConfig config;
        config.script.segments = {{60, 30, 30}};
        config.pids = c.pids;
        Rig rig(config);
        ASSERT_TRUE(rig.WaitFor([](const Published& p) { return p.readings.speedKmh.has_value(); }));
        EXPECT_EQ(rig.Said(c.said), 1u) << rig.Log();
        EXPECT_EQ(rig.Said("from none"), 0u) << rig.Log();
    }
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

// A vehicle whose silence changes its reason (ignition off: NO DATA, then
// BUS INIT: ...ERROR, then NO DATA again) is one problem: said once.
TEST(BridgeFaults, ProblemWhoseReasonChangesIsSaidOnceWhileItLasts) {
    EmulatorConfig config;
    config.script.segments = {{60, 20, 20}};
    config.faults = {{0x0D, 1.0, 60, "NO DATA"}, {0x5E, 1.0, 60, "NO DATA"}};
    for (double t = 1.0; t < 60; t += 0.4)
        config.faults.push_back(
            {0x0C, t, t + 0.4, int((t - 1.0) / 0.4 + 0.5) % 2 ? "BUS INIT: ...ERROR" : "NO DATA"});
    Rig rig(config);
    ASSERT_TRUE(rig.WaitFor([](const Published& p) { return p.readings.speedKmh.has_value(); }));
    // Long enough for the silence to cost an adapter reset and go on after it.
    for (auto end = std::chrono::steady_clock::now() + 20s;
         rig.Said("resetting the adapter") < 2 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(rig.Said("resetting the adapter"), 2u) << rig.Log();
    EXPECT_EQ(rig.Said("the vehicle does not answer"), 1u) << rig.Log();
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

// A bitmap may fail once after a reset (a bus error while the adapter
// finds the bus): it is asked again, and its PIDs read. One that keeps
// failing loses its range for the connection; then no value of that range
// read on the connection before is sent as if it were new.
TEST(BridgeFaults, BitmapErrorsAfterAResetNeitherLoseARangeNorSendAnOldValue) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> onceAfterReset;
        std::vector<PidFault> faults;
        std::optional<double> voltageAfter;
    };
    const Case cases[] = {
        {"once after every reset", {{"0120", "CAN ERROR"}}, {}, 12.4},
        {"from the reconnection on", {}, {{0x20, 1.7, 600, "CAN ERROR"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        EmulatorConfig config;
        // The engine runs (14.1 V), then stops with the ignition on (12.4 V).
        config.script.segments = {{1.5, 0, 0}, {60, 0, 0, false}};
        config.onceAfterReset = c.onceAfterReset;
        config.faults = c.faults;
        Rig rig(config);
        ASSERT_TRUE(rig.WaitFor([](const Published& p) { return p.readings.voltage == 14.1; }))
            << c.name << "\n" << rig.Log();
        while (rig.emulator.Elapsed() < 2.0)
            std::this_thread::sleep_for(10ms);
        rig.emulator.Replug();
        const std::uint64_t before = rig.poller.TakeNewer(0)->pass + 1;  // one may be under way
        // Passes of the new connection, enough for every value to be read again.
        const auto after = rig.WaitFor([&](const Published& p) { return p.pass > before + 10; });
        ASSERT_TRUE(after) << c.name << "\n" << rig.Log();
        EXPECT_EQ(after->readings.voltage, c.voltageAfter) << c.name << "\n" << rig.Log();
        EXPECT_EQ(rig.Said("no answer to 0120"), c.voltageAfter ? 0u : 1u) << c.name;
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

// A WiFi adapter named by a host name that the name service never answers
// for: the look-up is given up after its bound and said so, instead of
// holding the bridge for as long as the resolver waits (here 20 s). Runs in
// a mount namespace of its own whose resolv.conf names a server that reads
// every question and answers none.
TEST(BridgeFaults, AHostNameNobodyAnswersForIsGivenUpAfterItsBound) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a mount namespace with a resolver of its own";
    test::TempDir dir;
    const std::string conf = dir.file("resolv.conf");
    test::WriteWholeFile(conf, "nameserver 127.0.0.77\noptions timeout:20 attempts:1\n");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(53);
        at.sin_addr.s_addr = inet_addr("127.0.0.77");
        std::string said;
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0 ||
            ::bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            said = "SKIP";
        } else {
            try {
                TcpPort port(TcpAddress{"adapter.invalid-name.test", "35000"}, "tcp://adapter");
                said = "connected";
            } catch (const std::exception& e) {
                said = e.what();
            }
        }
        [[maybe_unused]] const auto n = ::write(pipeFds[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (said == "SKIP")
        GTEST_SKIP() << "no mount namespace or loopback resolver here";
    EXPECT_NE(said.find("no answer from the name service within 5 s"), std::string::npos) << said;
}

}  // namespace
}  // namespace tb::obd
