// tarmolink-sim as a separate process, driven by the dashboard's own end of
// the link.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>

#include "child_process.h"
#include "commands.h"
#include "copydata_client.h"
#include "cp1251.h"
#include "link_directory.h"
#include "parameter_record.h"
#include "temp_dir.h"

namespace tb::sim {
namespace {

using test::ChildProcess;

// A dashboard stand-in: keeps every record it is sent, answers 1.
class Client {
  public:
    Client() {
        link_.SetRecordHandler([this](std::uint32_t tag, const std::uint8_t* data, std::size_t n) {
            records.push_back(DecodeParameterRecord(tag, data, n));
            return 1;
        });
    }
    void send(std::int32_t code, std::int32_t arg) { link_.SendServerCommand(code, arg); }
    // Handles records until done() holds or the time is up.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            pollfd p{link_.Fd(), POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && p.fd >= 0)
                link_.OnReadable();
        }
        return true;
    }
    std::vector<std::string> values(std::uint32_t id) const {
        std::vector<std::string> out;
        for (const auto& r : records) {
            if (r.id == id)
                out.push_back(r.value);
        }
        return out;
    }

    std::vector<ParameterRecord> records;

  private:
    CopyDataClient link_;
};

std::string SocketPath() {
    return DefaultLinkDirectory() + "/Tarmolink";
}

std::unique_ptr<ChildProcess> StartSim(const std::vector<std::string>& args) {
    auto sim = std::make_unique<ChildProcess>(TARMOLINK_SIM, args);
    EXPECT_TRUE(test::WaitForServerWindow(5000));
    return sim;
}

void ExpectCleanExit(ChildProcess& p, int timeoutMs = 10000) {
    const auto status = p.Wait(timeoutMs);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << test::DescribeStatus(*status);
}

TEST(SimServer, SendsOnlySubscribedIdsToTheRegisteredConnection) {
    test::TempDir dir;
    const std::string log = dir.file("log"), summary = dir.file("summary");
    auto sim = StartSim(
        {"--speed", "20", "--scenario", "short", "--log", log, "--summary", summary, "--quiet"});
    Client dash;
    dash.send(CmdSubscribe, 87);  // before registering: not a subscription of the pass
    dash.send(CmdRegister, 777);
    dash.send(CmdSubscribe, 134);
    dash.send(CmdSubscribe, 90);
    ASSERT_TRUE(
        dash.pumpUntil([&] { return dash.values(134).size() >= 20 && !dash.values(90).empty(); }));
    for (const auto& r : dash.records) {
        ASSERT_TRUE(r.id == 134 || r.id == 90) << r.id;
        EXPECT_EQ(Cp1251ToUtf8(r.descriptor), r.id == 134 ? "Пробег,км" : "Ошибка,код");
    }
    EXPECT_EQ(dash.values(90).back(), "0301 02");

    // A moment already on its way still reports the old selection.
    dash.send(CmdSelectTroubleCode, 1);
    ASSERT_TRUE(dash.pumpUntil([&] {
        const auto codes = dash.values(90);
        return !codes.empty() && codes.back() == "0171 06";
    }));

    dash.send(CmdUnload, 0);
    const std::string lastDistance = dash.values(134).back();
    ExpectCleanExit(*sim);
    EXPECT_EQ(
        test::ReadLines(log),
        (std::vector<std::string>{"CmdSubscribe 87", "CmdRegister 777", "CmdSubscribe 134",
                                  "CmdSubscribe 90", "CmdSelectTroubleCode 1", "CmdUnload 0"}));
    const std::string text = test::ReadFile(summary);
    EXPECT_NE(text.find("distance_km=" + lastDistance + "\n"), std::string::npos) << text;
    EXPECT_FALSE(test::WaitForFile(SocketPath(), 0)) << "socket left behind";
}

TEST(SimServer, DriveWaitsForEveryDashboardItWasToldOf) {
    auto sim = StartSim({"--speed", "20", "--scenario", "short", "--dashboards", "2", "--quiet"});
    auto first = std::make_unique<Client>(), second = std::make_unique<Client>();
    first->send(CmdRegister, 1);
    first->send(CmdSubscribe, 87);
    first->send(CmdRegister, 1);  // a second pass of the same dashboard counts once
    first->send(CmdSubscribe, 87);
    EXPECT_FALSE(first->pumpUntil([&] { return !first->records.empty(); }, 500))
        << "the drive started with one dashboard of two";
    second->send(CmdRegister, 2);
    second->send(CmdSubscribe, 87);
    const auto both = [&] { return first->records.size() >= 5 && second->records.size() >= 5; };
    for (int i = 0; i < 500 && !both(); ++i) {
        first->pumpUntil(both, 10);
        second->pumpUntil(both, 10);
    }
    ASSERT_TRUE(both());
    EXPECT_EQ(first->values(87).front(), second->values(87).front()) << "one missed the start";
    // Gone, so that no send to them holds the simulator up.
    first.reset();
    second.reset();
    sim->Signal(SIGTERM);
    ExpectCleanExit(*sim);
}

TEST(SimServer, EndsCleanlyOnSigtermAndAtTheEndOfTheDrive) {
    auto waiting = StartSim({"--quiet"});
    waiting->Signal(SIGTERM);
    ExpectCleanExit(*waiting);
    EXPECT_FALSE(test::WaitForFile(SocketPath(), 0));

    test::TempDir dir;
    const std::string drive = dir.file("drive.txt");
    std::ofstream(drive) << "idle 3\n";
    auto sim = StartSim({"--speed", "30", "--scenario", drive, "--exit-at-end", "--quiet"});
    Client dash;
    dash.send(CmdRegister, 1);
    dash.send(CmdSubscribe, 87);
    EXPECT_TRUE(dash.pumpUntil([&] { return !sim->Running(); }));
    ExpectCleanExit(*sim);
    // The state at 0, 250, ... 3000 ms: engine-time 0 first, 3 last.
    ASSERT_EQ(dash.values(87).size(), 13u);
    EXPECT_EQ(dash.values(87).front(), "0");
    EXPECT_EQ(dash.values(87).back(), "3");
}

TEST(SimServer, ReplaySendsWhatTheLiveDriveSent) {
    test::TempDir dir;
    const std::string rec = dir.file("drive.rec");
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--speed", "40", "--exit-at-end", "--quiet"});
        auto sim = StartSim(args);
        Client dash;
        dash.send(CmdRegister, 1);
        for (const int id : {11, 134, 84, 87, 90})
            dash.send(CmdSubscribe, id);
        EXPECT_TRUE(dash.pumpUntil([&] { return !sim->Running(); }, 20000));
        ExpectCleanExit(*sim);
        return dash.records;
    };
    const auto live = run({"--scenario", "short", "--record", rec});
    const auto replayed = run({"--replay", rec});
    ASSERT_GT(live.size(), 100u);
    ASSERT_EQ(replayed.size(), live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(replayed[i].id, live[i].id);
        EXPECT_EQ(replayed[i].value, live[i].value);
        EXPECT_EQ(replayed[i].descriptor, live[i].descriptor);
    }
}

TEST(SimServer, RefusesBadOptionsAndUnreadableDrives) {
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--speed", "0"}, 2},
        {{"--speed"}, 2},
        {{"--fast"}, 2},
        {{"--dashboards", "0"}, 2},
        {{"--dashboards", "two"}, 2},
        {{"--scenario", "short", "--replay", "x"}, 2},
        {{"--scenario", "no-such-drive"}, 1},
        {{"--replay", "/nonexistent/drive.rec"}, 1},
        {{"--help"}, 0},
    };
    for (const auto& c : cases) {
        ChildProcess sim(TARMOLINK_SIM, c.args);
        const auto status = sim.Wait(5000);
        ASSERT_TRUE(status) << c.args[0];
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status)
            << c.args[0] << ": " << test::DescribeStatus(*status);
    }
}

}  // namespace
}  // namespace tb::sim
