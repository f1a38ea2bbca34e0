// SPDX-License-Identifier: GPL-3.0-or-later
// tarmolink-sim as a separate process, driven by the dashboard's own end of
// the link.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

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
    // The handler captures this, so a Client must stay where it was built; the tests keep it as a
    // local or behind a unique_ptr. Records pile up in order of arrival, and nothing removes them.
    Client() {
        link_.SetRecordHandler([this](std::uint32_t tag, const std::uint8_t* data, std::size_t n) {
            records.push_back(DecodeParameterRecord(tag, data, n));
            return 1;
        });
    }
    void send(std::int32_t code, std::int32_t arg) { link_.SendServerCommand(code, arg); }
    // Handles records until done() holds or the time is up.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        // The condition is tested before the deadline, so one that already holds succeeds whatever
        // the limit.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // The descriptor is asked for anew on each turn. With a negative one poll just sleeps
            // its 20 ms, so done() is still tried regularly when it watches something other than
            // the link, such as the simulator's end.
            pollfd p{link_.Fd(), POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && p.fd >= 0)
                link_.OnReadable();
        }
        return true;
    }
    // A record has arrived and is left unanswered: the server waits on it.
    bool recordWaiting(int timeoutMs = 10000) {
        // Polls without calling OnReadable, so the record stays unread in the socket.
        pollfd p{link_.Fd(), POLLIN, 0};
        return p.fd >= 0 && poll(&p, 1, timeoutMs) == 1;
    }
    // Keeps the order of arrival: front() is the first value sent for the id, back() the latest.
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
    // Declared after records and so destroyed before it: the handler's vector outlives the link.
    CopyDataClient link_;
};

std::string SocketPath() {
    return DefaultLinkDirectory() + "/Tarmolink";
}

// EXPECT and not ASSERT, which cannot be used in a function that returns a value; a test goes on
// even if no window appeared.
std::unique_ptr<ChildProcess> StartSim(const std::vector<std::string>& args) {
    auto sim = std::make_unique<ChildProcess>(TARMOLINK_SIM, args);
    EXPECT_TRUE(test::WaitForServerWindow(5000));
    return sim;
}

// A failed ASSERT here leaves only this helper, not the test that called it. Death by a signal
// fails too, as WIFEXITED is then false.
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
    // The early subscription to 87 is in the log checked below, but must have brought no record.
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
    // Nothing is pumped after the unload, so this is the last distance the client handled, and the
    // summary must give the same one.
    const std::string lastDistance = dash.values(134).back();
    ExpectCleanExit(*sim);
    // The whole log is compared, so an extra, missing or reordered command fails.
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
    // Both clients live on one thread, so they take short turns: a long wait on one would leave
    // the other's records unanswered. A quiet turn lasts one 20 ms poll, which makes the limit
    // about 500 * 2 * 20 ms = 20 s.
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
    // No dashboard ever registers with this one, so the signal finds it still waiting for its
    // drive to start.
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
    // The simulator waits for the answer to a record, so the client has to keep pumping until the
    // process is gone, or the drive would never reach its end.
    EXPECT_TRUE(dash.pumpUntil([&] { return !sim->Running(); }));
    ExpectCleanExit(*sim);
    // The state at 0, 250, ... 3000 ms: engine-time 0 first, 3 last.
    ASSERT_EQ(dash.values(87).size(), 13u);
    EXPECT_EQ(dash.values(87).front(), "0");
    EXPECT_EQ(dash.values(87).back(), "3");
}

TEST(SimServer, EndsOnEachStopSignalWhileARecordWaitsForItsAnswer) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        auto sim = StartSim({"--quiet"});
        // Stays connected until after the exit is checked, so the simulator cannot owe its end to
        // the client hanging up.
        Client dash;
        dash.send(CmdRegister, 1);
        dash.send(CmdSubscribe, 87);
        ASSERT_TRUE(dash.recordWaiting());
        sim->Signal(sig);
        ExpectCleanExit(*sim, 30000);
        EXPECT_FALSE(test::WaitForFile(SocketPath(), 0));
    }
}

// The processor time a process has used, in seconds.
double CpuSeconds(pid_t pid) {
    // The second field of stat is the program's name in parentheses and may itself hold spaces or
    // parentheses, so the text is cut after the last ')' and the space behind it.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    // What is left starts at field 3. Skipping 3 to 13 leads to 14 and 15, user and system time in
    // clock ticks: at 100 ticks a second, 120 and 30 make 1.5 s.
    for (int i = 3; i < 14; ++i)
        fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// prlimit replaces itself with the simulator, so sim.Pid() is the simulator's own process, both
// for the processor time and for the signal.
TEST(SimServer, OutOfDescriptorsItPausesTakingConnectionsAndServesItsDashboard) {
    // Room for its own descriptors and three connections.
    ChildProcess sim("/usr/bin/prlimit", {"--nofile=8:8", "--", TARMOLINK_SIM, "--quiet"});
    ASSERT_TRUE(test::WaitForServerWindow(5000));
    Client dash;
    dash.send(CmdRegister, 1);
    dash.send(CmdSubscribe, 87);
    // The dashboard must hold its connection before the others use up the descriptors.
    ASSERT_TRUE(dash.pumpUntil([&] { return !dash.values(87).empty(); }));
    // Clients that connect and say nothing, more than it has descriptors for.
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i) {
        // Non-blocking, so that connect returns at once even when the server's queue is full. Its
        // result is ignored, since some of the 20 are expected to fail.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", SocketPath().c_str());
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        idle.push_back(fd);
    }
    const double cpuBefore = CpuSeconds(sim.Pid());
    const auto start = std::chrono::steady_clock::now();
    // Counted after the crowd has connected, so the 8 further values show service under the
    // shortage.
    const std::size_t before = dash.values(87).size();
    EXPECT_TRUE(dash.pumpUntil([&] { return dash.values(87).size() >= before + 8; }, 60000))
        << "the dashboard it had was not served";
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A server spinning on its listening socket uses a whole processor; a
    // busy machine can only make that look smaller.
    EXPECT_LT(CpuSeconds(sim.Pid()) - cpuBefore, 0.5 * wall);
    // A newcomer's connect returns, whether or not it is taken.
    std::atomic<bool> returned{false};
    // On a thread of its own because this connect may block; the test can then report a hang
    // instead of hanging itself.
    std::thread newcomer([&] {
        const int fd = ConnectToWindow(DefaultLinkDirectory(), "Tarmolink");
        if (fd >= 0)
            close(fd);
        returned = true;
    });
    // At most 6000 * 10 ms, a minute.
    for (int i = 0; i < 6000 && !returned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Not ASSERT: returning here would destroy a thread that is still joinable, which ends the
    // whole test program.
    EXPECT_TRUE(returned);
    // Closed before the join, so that a newcomer still stuck behind them has a chance to get
    // through.
    for (const int fd : idle)
        close(fd);
    newcomer.join();
    sim.Signal(SIGTERM);
    ExpectCleanExit(sim);
}

TEST(SimServer, RefusedLinkDirectoryIsReportedUnderItsOwnName) {
    test::TempDir dir;
    const std::string runtime = dir.file("runtime");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    // The folder above is private, but this one can be read by group and others.
    ASSERT_EQ(mkdir((runtime + "/copydata").c_str(), 0755), 0);
    const std::string err = dir.file("stderr");
    // With exec the shell becomes the simulator, so the status below is the simulator's own; the
    // shell is there only to send standard error to a file.
    ChildProcess sim("/bin/sh", {"-c", std::string("exec ") + TARMOLINK_SIM + " --quiet 2>" + err},
                     {"XDG_RUNTIME_DIR=" + runtime});
    const auto status = sim.Wait(30000);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << test::DescribeStatus(*status);
    // rfind from position 0 matches only at the start, so this tests a prefix.
    EXPECT_EQ(test::ReadFile(err).rfind("tarmolink-sim: link directory " + runtime, 0), 0u)
        << test::ReadFile(err);
}

TEST(SimServer, ReplaySendsWhatTheLiveDriveSent) {
    test::TempDir dir;
    const std::string rec = dir.file("drive.rec");
    // Both runs use the same speed and the same subscriptions in the same order, so their records
    // can be compared one by one.
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--speed", "40", "--exit-at-end", "--quiet"});
        auto sim = StartSim(args);
        Client dash;
        dash.send(CmdRegister, 1);
        for (const int id : {11, 134, 84, 87, 90})
            dash.send(CmdSubscribe, id);
        EXPECT_TRUE(dash.pumpUntil([&] { return !sim->Running(); }, 20000));
        ExpectCleanExit(*sim);
        // Returned by value, as the client ends with the lambda.
        return dash.records;
    };
    const auto live = run({"--scenario", "short", "--record", rec});
    const auto replayed = run({"--replay", rec});
    // Keeps two nearly empty runs from passing as equal.
    ASSERT_GT(live.size(), 100u);
    // Must stop the test on failure, because the loop indexes both lists by the length of the
    // first.
    ASSERT_EQ(replayed.size(), live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(replayed[i].id, live[i].id);
        EXPECT_EQ(replayed[i].value, live[i].value);
        EXPECT_EQ(replayed[i].descriptor, live[i].descriptor);
    }
}

// Status 2 is for a command line it does not accept, 1 for a well-formed one whose drive cannot be
// loaded. Naming both a scenario and a replay gives 2.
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
        // Started directly and not through StartSim, which would expect a server window from a
        // process that is meant to end at once.
        ChildProcess sim(TARMOLINK_SIM, c.args);
        const auto status = sim.Wait(5000);
        ASSERT_TRUE(status) << c.args[0];
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status)
            << c.args[0] << ": " << test::DescribeStatus(*status);
    }
}

}  // namespace
}  // namespace tb::sim
