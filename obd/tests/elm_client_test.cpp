// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <functional>
#include <set>
#include <thread>

#include "elm_client.h"
#include "elm_emulator.h"
#include "serial_port.h"
#include "temp_dir.h"

namespace tb::obd {
namespace {

using test::ElmEmulator;
using test::EmulatorConfig;

// A single segment with the same speed at both ends, so the vehicle holds it throughout.
test::VehicleScript Cruise(double kmh) {
    return {{{600, kmh, kmh}}};
}

// An emulator on a fresh link and a client on the other end, initialised.
struct Bench {
    explicit Bench(EmulatorConfig config, ElmTimings timings = Fast())
        : emulator(std::move(config), dir.file("ttyOBD")),
          port(emulator.DevicePath(), 38400),
          elm(port, timings) {}
    static ElmTimings Fast() {
        return {std::chrono::milliseconds(1000), std::chrono::milliseconds(500),
                std::chrono::milliseconds(1000)};
    }
    test::TempDir dir;
    ElmEmulator emulator;
    SerialPort port;
    ElmClient elm;
};

TEST(ElmClient, InitialisesWithResetThenEchoLinefeedsSpacesHeadersAndAutoProtocol) {
    EmulatorConfig config;
    config.script = Cruise(50);
    Bench bench(config);
    bench.elm.Initialise();
    EXPECT_EQ(bench.emulator.Commands(),
              (std::vector<std::string>{"ATZ", "ATE0", "ATL0", "ATS0", "ATH0", "ATSP0"}));
    // After the settings the answers come compact, and the first one searches.
    const auto speed = bench.elm.ReadPid(kVehicleSpeed);
    ASSERT_TRUE(speed);
    // ReadPid returns the data bytes alone, without the echoed mode and PID; speed is one byte in
    // km/h.
    EXPECT_EQ(*speed, std::vector<std::uint8_t>{50});
}

TEST(ElmClient, SupportedBitmapsAreReadInTurn) {
    EmulatorConfig config;
    config.script = Cruise(0);
    // 0x20 and 0x40 announce that a further bitmap can be asked for, so they lead from 0100 to
    // 0120 and 0140. 0x60 is absent, so the reading stops there, and 0x5E is found in the third
    // bitmap.
    config.pids = {0x0C, 0x0D, 0x20, 0x40, 0x5E};
    config.busInit = true;
    Bench bench(config);
    bench.elm.Initialise();
    const SupportedPids supported = bench.elm.ReadSupported();
    EXPECT_TRUE(supported.Has(0x0C));
    EXPECT_TRUE(supported.Has(0x5E));
    EXPECT_FALSE(supported.Has(0x10));
    const auto commands = bench.emulator.Commands();
    EXPECT_EQ(std::vector<std::string>(commands.end() - 3, commands.end()),
              (std::vector<std::string>{"0100", "0120", "0140"}));
}

// A clone may refuse ATH0 with its headers off (as after ATZ), or refuse it
// and keep them on, or refuse ATS0: the answers are read all the same.
TEST(ElmClient, HeadersAreReadFromTheAnswerNotFromTheSetting) {
    struct Case {
        const char* name;
        test::Headers headers;
        std::set<std::string> refuses;
        bool headersOn;
    };
    const Case cases[] = {
        {"ATH0 refused, headers off", test::Headers::kOff, {"ATH0"}, false},
        {"ATH0 and ATS0 refused", test::Headers::kOff, {"ATH0", "ATS0"}, false},
        {"11-bit CAN headers kept", test::Headers::kCan11, {}, true},
        {"29-bit CAN headers kept", test::Headers::kCan29, {"ATS0"}, true},
        {"older bus headers kept", test::Headers::kOlderBus, {}, true},
    };
    for (const Case& c : cases) {
        EmulatorConfig config;
        config.script = Cruise(50);
        config.headers = c.headers;
        config.can = c.headers != test::Headers::kOlderBus;
        config.refuses = c.refuses;
        Bench bench(config);
        bench.elm.Initialise();
        const SupportedPids supported = bench.elm.ReadSupported();
        EXPECT_EQ(bench.elm.HeadersOn(), c.headersOn) << c.name;
        EXPECT_TRUE(supported.Has(kVehicleSpeed)) << c.name;
        EXPECT_TRUE(supported.Has(kModuleVoltage)) << c.name;
        EXPECT_EQ(bench.elm.ReadPid(kVehicleSpeed), std::vector<std::uint8_t>{50}) << c.name;
    }
}

// A bus error on a bitmap once after the reset costs a second request, not
// the range: 0142 is still known to be there.
TEST(ElmClient, BitmapThatFailsOnceIsAskedAgain) {
    for (const char* answer : {"CAN ERROR", "BUS INIT: ...ERROR", "NO DATA"}) {
        EmulatorConfig config;
        config.script = Cruise(0);
        config.onceAfterReset = {{"0120", answer}};
        Bench bench(config);
        bench.elm.Initialise();
        std::vector<std::string> lost;
        const SupportedPids supported = bench.elm.ReadSupported(nullptr, &lost);
        EXPECT_TRUE(supported.Has(kModuleVoltage)) << answer;
        EXPECT_TRUE(supported.Has(kEngineFuelRate)) << answer;
        EXPECT_TRUE(lost.empty()) << answer;
        const auto commands = bench.emulator.Commands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "0120"), 2) << answer;
    }
    // A range that never answers is given up after its tries, and said.
    EmulatorConfig config;
    config.script = Cruise(0);
    config.faults = {{0x20, 0, 600, "CAN ERROR"}};
    Bench bench(config);
    bench.elm.Initialise();
    std::vector<std::string> lost;
    const SupportedPids supported = bench.elm.ReadSupported(nullptr, &lost);
    EXPECT_TRUE(supported.Has(kVehicleSpeed));
    EXPECT_FALSE(supported.Has(kModuleVoltage));
    EXPECT_EQ(lost, std::vector<std::string>{"0120"});
    const auto commands = bench.emulator.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "0120"), ElmClient::kBitmapAttempts);
}

// After a stall the adapter gives the answers it held, late: the one to a
// request given up arrives while the next waits. It is dropped, and the next
// request's own answer taken.
TEST(ElmClient, LateAnswerIsDroppedAndTheRequestsOwnTaken) {
    EmulatorConfig config;
    config.script = Cruise(50);
    config.answerSeconds = 0.1;
    config.pids = {0x0C, 0x0D, 0x20, 0x40, 0x42};
    Bench bench(config, {std::chrono::milliseconds(3000), std::chrono::milliseconds(3000),
                         std::chrono::milliseconds(3000)});
    bench.elm.Initialise();
    ASSERT_TRUE(bench.elm.ReadPid(kVehicleSpeed));
    struct Case {
        const char* request;
        std::function<void(ElmClient&)> check;
    };
    const Case cases[] = {
        {"010C",
         [](ElmClient& elm) {
             EXPECT_EQ(elm.ReadPid(kVehicleSpeed), std::vector<std::uint8_t>{50});
         }},
        {"0100",
         [](ElmClient& elm) {
             const SupportedPids supported = elm.ReadSupported();
             EXPECT_TRUE(supported.Has(kEngineSpeed));
             EXPECT_TRUE(supported.Has(kModuleVoltage));  // 0120 was not given 0100's answer
         }},
        {"ATE0",
         [](ElmClient& elm) {
             // Not taken for the reset's answer: the "OK" is the setting's.
             const ElmReply reset = elm.Send("ATZ", std::chrono::milliseconds(3000));
             EXPECT_EQ(reset.textLines, std::vector<std::string>{"ELM327V1.5"});
         }},
    };
    for (const Case& c : cases) {
        const double stalled = bench.emulator.Elapsed();
        bench.emulator.Stall(0.4);
        EXPECT_THROW(bench.elm.Send(c.request, std::chrono::milliseconds(200)), AdapterLost)
            << c.request;
        // The held answer comes a pause after the stall: the next request is
        // sent before it.
        while (bench.emulator.Elapsed() < stalled + 0.4)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        c.check(bench.elm);
    }
}

TEST(ElmClient, QuirksGiveNoValueAndNoCrash) {
    struct Case {
        const char* name;
        void (*set)(EmulatorConfig&);
        ElmStatus status;
    };
    const Case cases[] = {
        {"stopped", [](EmulatorConfig& c) { c.stoppedEvery = 1; }, ElmStatus::kStopped},
        {"no data", [](EmulatorConfig& c) { c.noDataEvery = 1; }, ElmStatus::kNoData},
        {"garbage", [](EmulatorConfig& c) { c.garbageEvery = 1; }, ElmStatus::kGarbage},
        {"unknown", [](EmulatorConfig& c) { c.unknownEvery = 1; }, ElmStatus::kUnknownCommand},
        {"no bus", [](EmulatorConfig& c) { c.unableToConnectFor = 600; },
         ElmStatus::kUnableToConnect},
    };
    for (const Case& c : cases) {
        EmulatorConfig config;
        config.script = Cruise(80);
        c.set(config);
        Bench bench(config);
        bench.elm.Initialise();
        // No case expects kOk, so a ReadPid that failed without setting the status would be
        // caught.
        ElmStatus status = ElmStatus::kOk;
        EXPECT_FALSE(bench.elm.ReadPid(kEngineSpeed, &status)) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_TRUE(bench.elm.ReadSupported().Empty()) << c.name;
        // Nothing is asserted about trouble codes in the no-data case.
        if (c.status != ElmStatus::kNoData) {
            EXPECT_FALSE(bench.elm.ReadTroubleCodes()) << c.name;
        }
    }
}

TEST(ElmClient, TroubleCodesOfEveryBusForm) {
    // Four codes take eight bytes, more than one CAN frame carries, and older buses fit three
    // codes in a message, so both forms must join several pieces. The top two bits also vary:
    // 0x0133 is P0133, 0x4123 is C0123 and 0xC001 is U0001.
    const std::vector<std::uint16_t> codes = {0x0133, 0x0301, 0x4123, 0xC001};
    for (bool can : {true, false}) {
        EmulatorConfig config;
        config.script = Cruise(0);
        config.can = can;
        config.troubleCodes = codes;
        Bench bench(config);
        bench.elm.Initialise();
        const auto read = bench.elm.ReadTroubleCodes();
        ASSERT_TRUE(read) << can;
        EXPECT_EQ(*read, codes) << can;
        bench.emulator.SetTroubleCodes({});
        const auto none = bench.elm.ReadTroubleCodes();
        // No stored codes is a valid answer, an empty list, and must stay distinct from the empty
        // optional of a failed read.
        ASSERT_TRUE(none) << can;
        EXPECT_TRUE(none->empty()) << can;
    }
}

TEST(ElmClient, UnpluggedAdapterIsReportedLost) {
    EmulatorConfig config;
    config.script = Cruise(30);
    Bench bench(config);
    bench.elm.Initialise();
    bench.emulator.Unplug();
    EXPECT_THROW(bench.elm.ReadPid(kVehicleSpeed), AdapterLost);
    // While unplugged, the loss shows both on the port already open and on an attempt to open the
    // same path anew.
    EXPECT_THROW(SerialPort(bench.emulator.DevicePath(), 38400), AdapterLost);
    bench.emulator.Plug();
    // Recovery takes a new port and a new client, which has to send its settings again before it
    // reads.
    SerialPort again(bench.emulator.DevicePath(), 38400);
    ElmClient elm(again, Bench::Fast());
    elm.Initialise();
    EXPECT_TRUE(elm.ReadPid(kVehicleSpeed));
}

TEST(ElmClient, SilentAdapterTimesOutAsLost) {
    EmulatorConfig config;
    config.script = Cruise(30);
    Bench bench(config);
    bench.elm.Initialise();
    bench.emulator.SetMute(true);  // the line stays up, the prompt never comes
    EXPECT_THROW(bench.elm.ReadPid(kVehicleSpeed), AdapterLost);
}

TEST(SerialPort, RefusesWhatIsNoTerminalAndUnknownSpeeds) {
    test::TempDir dir;
    EXPECT_THROW(SerialPort(dir.file("absent"), 38400), AdapterLost);
    // What to do is said with why: a missing adapter's stable names.
    try {
        SerialPort(dir.file("absent"), 38400);
    } catch (const AdapterLost& lost) {
        EXPECT_NE(std::string(lost.what()).find("/dev/serial/by-id/"), std::string::npos)
            << lost.what();
    }
    EXPECT_THROW(SerialPort("/dev/null", 38400), AdapterLost);
    EmulatorConfig config;
    ElmEmulator emulator(config, dir.file("ttyOBD"));
    EXPECT_THROW(SerialPort(emulator.DevicePath(), 12345), AdapterLost);
    for (int baud : {9600, 38400, 115200})
        EXPECT_NO_THROW(SerialPort(emulator.DevicePath(), baud));
}

// Advice on a port that will not open, for what the driver can fix; the
// tests run as root, where a permission is never refused, so it is read
// from the advice itself.
TEST(SerialPort, AdviceSaysWhatToDo) {
    const std::pair<int, const char*> cases[] = {
        {EACCES, "dialout"},
        {EPERM, "dialout"},
        {ENOENT, "/dev/serial/by-id/"},
        {ENODEV, "plugged in"},
        {EBUSY, "another program"},
    };
    for (const auto& [error, advice] : cases)
        EXPECT_NE(OpenAdvice(error).find(advice), std::string::npos) << error;
    EXPECT_EQ(OpenAdvice(EIO), "");
}

}  // namespace
}  // namespace tb::obd
