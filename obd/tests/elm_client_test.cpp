/*
 * Runs ElmClient over a SerialPort against an emulated adapter and checks the commands it sends,
 * the values and statuses it returns and how it reports a lost adapter. The client tests fill an
 * EmulatorConfig, build a Bench from it and call Initialise before the first request. The last
 * test exercises SerialPort alone.
 */
#include <gtest/gtest.h>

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
    explicit Bench(EmulatorConfig config)
        : emulator(std::move(config), dir.file("ttyOBD")),
          port(emulator.DevicePath(), 38400),
          elm(port, Fast()) {}
    static ElmTimings Fast() {
        return {std::chrono::milliseconds(1000), std::chrono::milliseconds(500),
                std::chrono::milliseconds(1000)};
    }
    // The order of these members matters, as they are constructed from top to bottom: the emulator
    // needs the directory, the port needs the emulator's device path and the client needs the
    // port. Destruction runs the other way, so the port closes before the emulator goes.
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
    // /dev/null opens normally and is refused only when its terminal settings are asked for,
    // unlike the absent path above, which fails at the open.
    EXPECT_THROW(SerialPort("/dev/null", 38400), AdapterLost);
    EmulatorConfig config;
    ElmEmulator emulator(config, dir.file("ttyOBD"));
    // The device exists here, so it is the speed that is refused, before the port is opened.
    EXPECT_THROW(SerialPort(emulator.DevicePath(), 12345), AdapterLost);
    // Each temporary port is destroyed within its own pass, giving up its exclusive hold so that
    // the next speed can open the same device.
    for (int baud : {9600, 38400, 115200})
        EXPECT_NO_THROW(SerialPort(emulator.DevicePath(), baud));
}

}  // namespace
}  // namespace tb::obd
