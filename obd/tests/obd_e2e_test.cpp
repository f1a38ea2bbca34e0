// SPDX-License-Identifier: GPL-3.0-or-later
// End to end over real processes: the ELM327 emulator on a pseudo-terminal,
// tarmolink-obd on it, and a dashboard (the real tripboard, or the link's own
// client) on the other side.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "commands.h"
#include "copydata_client.h"
#include "cp1251.h"
#include "elm_emulator.h"
#include "obd_drive.h"
#include "parameter_record.h"
#include "record_stream.h"
#include "temp_dir.h"

namespace tb::test {
namespace {

using namespace std::chrono_literals;

// A drive whose bridge has published its window.
struct Drive : BridgeDrive {
    explicit Drive(EmulatorConfig config, const std::vector<std::string>& options = {})
        : BridgeDrive(std::move(config), options) {
        EXPECT_TRUE(published) << ReadFile(dir.file("bridge.log"));
    }
};

// Standing, then up to 90 km/h, a cruise, down again and idling.
VehicleScript TownAndBack(double cruise) {
    return {{{2, 0, 0}, {3, 0, 90}, {cruise, 90, 90}, {3, 90, 0}, {3, 0, 0}, {60, 0, 0, false}}};
}

TEST(ObdEndToEnd, DashboardStoreHoldsTheDistanceDrivenFromTheScriptedSpeeds) {
    // The same over a USB adapter's serial line and a WiFi adapter's TCP port.
    for (bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "pty");
        EmulatorConfig config;
        config.tcp = tcp;
        config.script = TownAndBack(6);
        Drive drive(config);
        drive.StartDashboard();
        const double end = config.script.Duration() - 60;
        drive.RunUntil(end + 0.5);
        ASSERT_TRUE(drive.dashboard->Running()) << drive.Logs();
        const double km = config.script.DistanceKm(0, end);  // 0.225 km
        // Whole km/h sampled a few times a second: within 3 %.
        drive.WaitForStoredDistance(0.97 * km);
        EXPECT_NEAR(drive.StoredDistance(), km, 0.03 * km) << drive.Logs();
        EXPECT_GT(std::stod("0" + StoreValue(drive.Store(), "TripTotal", "EngineTime")), 0)
            << drive.Logs();
        EXPECT_EQ(drive.dashboard->Stop(), 0);
        EXPECT_EQ(drive.bridge->Stop(), 0);
    }
}

// An idling engine burns 0.8 l/h: under a thousandth of a litre in each
// second the dashboard counts. The store still holds what was burnt while the
// engine time it counted ran, to the thousandth of a litre.
TEST(ObdEndToEnd, IdlingEngineFuelReachesTheStore) {
    EmulatorConfig config;
    config.script = {{{50, 0, 0}, {60, 0, 0, false}}};
    Drive drive(config);
    drive.StartDashboard();
    drive.RunUntil(50.5);
    ASSERT_TRUE(drive.dashboard->Running()) << drive.Logs();
    const auto engineTime = [&] {
        return std::stod("0" + StoreValue(drive.Store(), "TripTotal", "EngineTime"));
    };
    WaitFor([&] { return engineTime() >= 40; }, 30s);
    ASSERT_GE(engineTime(), 40) << drive.Logs();
    // The dashboard integrates from its second engine-time change on.
    const double burnt = (engineTime() - 1) * 0.8 / 3600;
    const double fuel = std::stod("0" + StoreValue(drive.Store(), "TripTotal", "Fuel"));
    EXPECT_NEAR(fuel, burnt, 0.0015) << drive.Logs();
    EXPECT_EQ(drive.dashboard->Stop(), 0);
    EXPECT_EQ(drive.bridge->Stop(), 0);
}

TEST(ObdEndToEnd, AdapterPulledMidDriveLeavesDashboardRunningAndCountersWithoutJump) {
    // The same over a USB adapter's serial line and a WiFi adapter's TCP port.
    for (bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "pty");
        EmulatorConfig config;
        config.tcp = tcp;
        config.script = TownAndBack(14);
        Drive drive(config);
        drive.StartDashboard();
        drive.RunUntil(7);
        drive.emulator.Unplug();
        const double pulled = drive.emulator.Elapsed();
        drive.RunUntil(9);
        const std::size_t before = drive.emulator.Commands().size();
        drive.emulator.Plug();
        // The bridge comes back by itself within its reopening period.
        ASSERT_TRUE(WaitFor([&] { return drive.emulator.Commands().size() > before + 6; }, 30s))
            << drive.Logs();
        const double back = drive.emulator.Elapsed();
        ASSERT_LT(back, 22) << "reopened after the car had stopped";
        const double end = config.script.Duration() - 60;
        drive.RunUntil(end + 0.5);
        ASSERT_TRUE(drive.dashboard->Running()) << drive.Logs();
        // What was driven while the adapter was away is not counted, and nothing
        // jumps to make up for it.
        const double km = config.script.DistanceKm(0, end) - config.script.DistanceKm(pulled, back);
        drive.WaitForStoredDistance(0.97 * km);
        EXPECT_NEAR(drive.StoredDistance(), km, 0.03 * km) << drive.Logs();
        EXPECT_EQ(drive.dashboard->Stop(), 0);
    }
}

// The dashboard side through the link's own client: what is subscribed, and
// only that, comes with its descriptor; the trouble code follows the
// selection; CmdUnload ends the bridge.
TEST(ObdEndToEnd, SubscribedRecordsOnlyAndCommandsHonoured) {
    EmulatorConfig config;
    config.script = {{{60, 50, 50}}};
    config.troubleCodes = {0x0301, 0x4123};
    Drive drive(config);

    CopyDataClient client("Tarmolink", drive.runtime + "/copydata");
    std::map<std::uint32_t, ParameterRecord> last;
    std::set<std::uint32_t> ids;
    client.SetRecordHandler([&](std::uint32_t tag, const std::uint8_t* data, std::size_t count) {
        last[tag] = DecodeParameterRecord(tag, data, count);
        ids.insert(tag);
        return 1;
    });
    client.SendServerCommand(CmdRegister, int(::getpid()));
    for (int id : {1, 90, 89, 134})
        client.SendServerCommand(CmdSubscribe, id);
    auto pump = [&](std::chrono::milliseconds period) {
        for (auto end = std::chrono::steady_clock::now() + period;
             std::chrono::steady_clock::now() < end;) {
            client.OnReadable();
            std::this_thread::sleep_for(5ms);
        }
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            pump(50ms);
            return last.count(90) && last.count(134);
        },
        10s))
        << drive.Logs();
    EXPECT_EQ(ids, (std::set<std::uint32_t>{1, 89, 90, 134}));
    EXPECT_EQ(last[1].value, "50");
    EXPECT_EQ(last[89].value, "2");
    EXPECT_EQ(last[90].value, "0301 02");
    EXPECT_EQ(Cp1251ToUtf8(last[134].descriptor), "Пробег,км");

    client.SendServerCommand(CmdSelectTroubleCode, 1);
    EXPECT_TRUE(WaitFor(
        [&] {
            pump(50ms);
            return last[90].value == "4123 02";
        },
        5s));
    client.SendServerCommand(CmdUnload, 0);
    EXPECT_EQ(drive.bridge->Wait(5s), 0) << drive.Logs();
}

// A dashboard stand-in on the link's own client: registers, subscribes and
// keeps every record in the order it came.
struct Listener {
    Listener(const std::string& folder, const std::vector<std::uint32_t>& ids)
        : client("Tarmolink", folder) {
        client.SetRecordHandler([this](std::uint32_t tag, const std::uint8_t* data,
                                       std::size_t count) {
            got.emplace_back(tag, DecodeParameterRecord(tag, data, count).value);
            return 1;
        });
        client.SendServerCommand(CmdRegister, int(::getpid()));
        for (std::uint32_t id : ids)
            client.SendServerCommand(CmdSubscribe, std::int32_t(id));
    }
    void Pump(std::chrono::milliseconds period) {
        for (auto end = std::chrono::steady_clock::now() + period;
             std::chrono::steady_clock::now() < end;) {
            client.OnReadable();
            std::this_thread::sleep_for(5ms);
        }
    }
    CopyDataClient client;
    std::vector<std::pair<std::uint32_t, std::string>> got;
};

// A drive recorded with --record is played back by tarmolink-sim --replay:
// the simulator sends what the bridge recorded, record for record.
TEST(ObdEndToEnd, RecordedDriveIsPlayedBackByTheSimulator) {
    EmulatorConfig config;
    config.script = {{{60, 72, 72}}};
    config.troubleCodes = {0x0301};
    TempDir keep;
    const std::string record = keep.file("drive.rec");
    const std::vector<std::uint32_t> ids = {1, 11, 134, 84, 89, 90, 87};
    {
        Drive drive(config, {"--record", record});
        Listener live(drive.runtime + "/copydata", ids);
        ASSERT_TRUE(WaitFor(
            [&] {
                live.Pump(50ms);
                return !live.got.empty() && live.got.back().first == 87 &&
                       std::count_if(live.got.begin(), live.got.end(),
                                     [](const auto& r) { return r.first == 87; }) >= 4;
            },
            10s))
            << drive.Logs();
        EXPECT_EQ(drive.bridge->Stop(), 0);
    }
    const auto stream = sim::ReadRecordStream(record);
    std::vector<std::pair<std::uint32_t, std::string>> recorded;
    for (const auto& t : stream)
        if (std::find(ids.begin(), ids.end(), t.reading.id) != ids.end())
            recorded.emplace_back(t.reading.id, t.reading.value);
    ASSERT_GE(recorded.size(), 4 * ids.size());
    EXPECT_EQ(recorded.front(), (std::pair<std::uint32_t, std::string>{1, "72"}));

    Drive home(config);  // a fresh runtime folder; its bridge makes way for the simulator
    EXPECT_EQ(home.bridge->Stop(), 0);
    Child sim({TARMOLINK_SIM, "--replay", record, "--exit-at-end", "--speed", "20", "--quiet"},
              home.Env(), home.dir.file("sim.log"));
    const std::string socket = home.runtime + "/copydata/Tarmolink";
    struct stat st {};
    ASSERT_TRUE(WaitFor([&] { return ::stat(socket.c_str(), &st) == 0; }, 5s))
        << ReadFile(home.dir.file("sim.log"));
    Listener played(home.runtime + "/copydata", ids);
    ASSERT_TRUE(WaitFor(
        [&] {
            played.Pump(50ms);
            return !sim.Running();
        },
        30s))
        << ReadFile(home.dir.file("sim.log"));
    EXPECT_EQ(sim.Stop(), 0) << ReadFile(home.dir.file("sim.log"));
    EXPECT_EQ(played.got, recorded) << ReadFile(home.dir.file("sim.log"));
}

// The watchdog of a dashboard that gets no data registers again and again:
// the bridge says each dashboard once.
TEST(ObdEndToEnd, EachDashboardIsSaidRegisteredOnce) {
    EmulatorConfig config;
    config.script = {{{60, 0, 0}}};
    Drive drive(config);
    CopyDataClient client("Tarmolink", drive.runtime + "/copydata");
    for (int dashboard : {4242, 4242, 4242, 4343, 4343})
        client.SendServerCommand(CmdRegister, dashboard);
    EXPECT_EQ(drive.bridge->Stop(), 0);
    const std::string log = ReadFile(drive.dir.file("bridge.log"));
    std::size_t said = 0;
    for (std::size_t at = log.find("registered"); at != std::string::npos;
         at = log.find("registered", at + 1))
        ++said;
    EXPECT_EQ(said, 2u) << log;
    EXPECT_NE(log.find("dashboard 4242 registered"), std::string::npos) << log;
    EXPECT_NE(log.find("dashboard 4343 registered"), std::string::npos) << log;
}

TEST(ObdEndToEnd, EndsOnEachStopSignalWhileARecordWaitsForItsAnswer) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        EmulatorConfig config;
        config.script = {{{60, 50, 50}}};
        Drive drive(config);
        CopyDataClient client("Tarmolink", drive.runtime + "/copydata");
        client.SetRecordHandler([](std::uint32_t, const std::uint8_t*, std::size_t) { return 1; });
        client.SendServerCommand(CmdRegister, int(::getpid()));
        client.SendServerCommand(CmdSubscribe, 1);
        // A record arrives and is left unread: the bridge waits on its answer.
        pollfd p{client.Fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 30000), 1) << drive.Logs();
        drive.bridge->Signal(sig);
        EXPECT_EQ(drive.bridge->Wait(30s), 0) << drive.Logs();
    }
}

}  // namespace
}  // namespace tb::test
