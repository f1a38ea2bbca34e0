// SPDX-License-Identifier: GPL-3.0-or-later
// Subscribe and the watchdog, first against a recording link, then over the
// real transport with the project's test server.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "copydata_client.h"
#include "cp1251.h"
#include "dispatch.h"
#include "failure.h"
#include "fake_clock.h"
#include "parameter_record.h"
#include "recording_display.h"
#include "subscription.h"
#include "temp_dir.h"
#include "test_server.h"

namespace tb::test {
namespace {

using Lines = std::vector<std::string>;

// Writes each command into the display's log, so the order of texts,
// commands and colours shows in one list.
class LoggingLink : public ServerLink {
  public:
    // Keeps a reference to the caller's list, which must outlive the link.
    explicit LoggingLink(Lines& log) : log_(log) {}
    void SendServerCommand(std::int32_t code, std::int32_t arg, std::int32_t a2, std::int32_t a3,
                           std::int32_t a4) override {
        // The last three arguments are joined without spaces, so a command with zero trailers ends
        // in " 000", the form SubscriptionPass builds.
        log_.push_back("send " + std::to_string(code) + " " + std::to_string(arg) + " " +
                       std::to_string(a2) + std::to_string(a3) + std::to_string(a4));
    }

  private:
    Lines& log_;
};

// Builds the log that one full pass should leave: the register command, 64, with the window
// handle, then one subscribe command, 80, per entry of kSubscriptionList in list order. Handle 777
// gives "send 64 777 000" as the first line.
Lines SubscriptionPass(std::uint32_t handle) {
    Lines lines{"send 64 " + std::to_string(handle) + " 000"};
    for (const int id : kSubscriptionList)
        lines.push_back("send 80 " + std::to_string(id) + " 000");
    return lines;
}

class Watchdog : public ::testing::Test {
  protected:
    // Calls the timer's handler directly, so silence is counted in ticks and the tests wait for no
    // real time.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            Timer1Timer(live, display, link);
    }
    // Enters through OnServerData as a received record does. The literals are UTF-8 and are
    // converted to Windows-1251 first; the answer is dropped.
    void record(std::uint32_t id, const char* value, const char* descriptor = "") {
        std::int32_t answer = 0;
        OnServerData(env, table, {id, Utf8ToCp1251(value), Utf8ToCp1251(descriptor)}, answer);
    }

    // The order of these members matters: link and env are built from members above them, so those
    // must be declared first.
    LiveReadings live;
    ConsumptionSlots consumption{};
    RecordingDisplay display;
    LoggingLink link{display.log};
    FakeClock clock;
    DispatchEnv env{live, consumption, display, clock, {}};
    DispatchTable table = DispatchTable::Standard();
};

TEST_F(Watchdog, SubscribeRegistersThenSubscribesTheTwentyInOrder) {
    // Nonzero values beforehand make the three resets visible.
    live.TroubleCodeCount = 4;
    live.TroubleCodeIndex = 2;
    live.SilentTicks = 9;
    Subscribe(live, link, 777);
    EXPECT_EQ(display.log, SubscriptionPass(777));
    EXPECT_EQ(live.TroubleCodeCount, 0);
    EXPECT_EQ(live.TroubleCodeIndex, 0);
    EXPECT_EQ(live.SilentTicks, 0);
}

TEST_F(Watchdog, EleventhSilentTickReportsLossAndSubscribesAgain) {
    display.windowHandle = 31337;
    // A record starts the silence from a known point; what it displayed is cleared so that the log
    // holds the timer's output alone.
    record(56, "1");
    display.log.clear();

    // Ten silent ticks are still tolerated: the counter stands at 10 and nothing was sent or
    // shown.
    tick(10);
    EXPECT_EQ(display.log, Lines{});
    EXPECT_EQ(live.SilentTicks, 10);

    tick();
    // The order is part of the check: the loss text first, then the whole pass with the display's
    // window handle, and the bar's colour last.
    Lines expected{"text Label23=Нет коннекта"};
    for (const auto& line : SubscriptionPass(31337))
        expected.push_back(line);
    expected.push_back("color ProgressBar1=0x000000FF");
    EXPECT_EQ(display.log, expected);
    EXPECT_EQ(live.SilentTicks, 0);

    // The next loss is reported eleven ticks later again; the status stays.
    display.log.clear();
    tick(10);
    EXPECT_EQ(display.log, Lines{});
    EXPECT_EQ(display.text("Label23"), "Нет коннекта");
    tick();
    EXPECT_EQ(display.log, expected);
}

TEST_F(Watchdog, RecordsWithinTenTicksKeepTheLinkUp) {
    // A hundred ticks pass in all, but each round's record sets the counter back, so it reaches
    // ten and not eleven.
    for (int round = 0; round < 10; ++round) {
        record(137, "0");
        tick(10);
    }
    EXPECT_EQ(display.logOf("send"), Lines{});
    EXPECT_FALSE(display.hasBarColor("ProgressBar1"));
    EXPECT_EQ(display.text("Label23"), "Есть коннект");
}

TEST_F(Watchdog, SubscriptionForgetsTheTroubleCodeCount) {
    // Record 89 sets the count to 2, and record 90 then shows its code as P0301. The eleven ticks
    // bring a new subscription, which resets the count to 0, so the very same record 90 shows no
    // code afterwards.
    record(89, "2", "Ошибок,шт");
    record(90, "0301 01", "Ошибка,код");
    EXPECT_EQ(display.text("Label20"), "Ошибка P0301 (А) код");
    tick(11);
    record(90, "0301 01", "Ошибка,код");
    EXPECT_EQ(display.text("Label20"), "Ошибка  код");
}

// The dashboard's side over a real socket: the client hands every inbound
// record to OnServerData and answers what the dispatch answered.
class OverTheLink : public ::testing::Test {
  protected:
    // Joins both directions on the test's thread: the handler decodes and dispatches what the
    // client reads, and the pump lets the server have the client read its socket. Without the pump
    // nobody would take in a record while SendRecord waits for its answer.
    OverTheLink() {
        client.SetRecordHandler(
            [this](std::uint32_t tag, const std::uint8_t* data, std::size_t count) {
                std::int32_t answer = 0;
                try {
                    OnServerData(env, table, DecodeParameterRecord(tag, data, count), answer);
                } catch (const Failure& e) {
                    // An exception must not pass into the client here, so its text is kept for the
                    // test, converted to UTF-8 to compare with literals. The record is then
                    // answered with whatever answer held, 0 unless the dispatch had already set
                    // it.
                    errors.push_back(Cp1251ToUtf8(e.what()));
                }
                return answer;
            });
        server.SetPump([this] { client.OnReadable(); });
    }

    // Returns what arrived after the first `from` commands; the clamp keeps the start inside the
    // list when fewer are there.
    std::vector<ReceivedCommand> commandsSince(std::size_t from) {
        const auto all = server.Commands();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            Timer1Timer(live, display, client);
    }

    // The counterpart of SubscriptionPass in terms of received commands; the fields not given keep
    // their defaults.
    static std::vector<ReceivedCommand> Pass(std::int32_t handle) {
        std::vector<ReceivedCommand> pass{{CmdRegister, handle}};
        for (const int id : kSubscriptionList)
            pass.push_back({CmdSubscribe, id});
        return pass;
    }

    // Declared first, so the directory exists before the server and the client use it and goes
    // away after both.
    TempDir dir;
    TestServer server{dir.path()};
    CopyDataClient client{"Tarmolink", dir.path()};
    LiveReadings live;
    ConsumptionSlots consumption{};
    RecordingDisplay display;
    FakeClock clock;
    DispatchEnv env{live, consumption, display, clock, {}};
    DispatchTable table = DispatchTable::Standard();
    std::vector<std::string> errors;
};

TEST_F(OverTheLink, SubscriptionPassSendsOneRegisterAndTwentySubscribesInOrder) {
    Subscribe(live, client, 5150);
    EXPECT_EQ(server.Commands(), Pass(5150));
    EXPECT_TRUE(server.Registered());
}

TEST_F(OverTheLink, WatchdogResubscribesOnlyAfterElevenSilentTicks) {
    display.windowHandle = 2024;
    Subscribe(live, client, display.windowHandle);
    // Commands counted from here on are the watchdog's own, without the subscription made above.
    std::size_t sent = server.Commands().size();

    for (int round = 0; round < 3; ++round) {
        // Each answered record resets the counter, so three rounds of ten ticks bring no command
        // although thirty ticks pass.
        EXPECT_EQ(server.SendRecord(2, "90"), 1);
        EXPECT_EQ(display.text("Label23"), "Есть коннект");
        tick(10);
    }
    EXPECT_EQ(commandsSince(sent), std::vector<ReceivedCommand>{});
    EXPECT_EQ(display.barColor("ProgressBar1"), kBlue);

    // The last round already counted ten silent ticks, so this single one is the eleventh.
    tick();
    EXPECT_EQ(commandsSince(sent), Pass(2024));
    EXPECT_EQ(display.text("Label23"), "Нет коннекта");
    EXPECT_EQ(display.barColor("ProgressBar1"), kRed);

    // The fresh registration carries the records again.
    EXPECT_EQ(server.SendRecord(137, "0"), 0);
    EXPECT_EQ(display.text("Label23"), "Есть коннект");
    EXPECT_EQ(errors, std::vector<std::string>{});
}

// The server sends a record before it answers the command; the dashboard
// handles it inside its own send, before the cycle goes on.
TEST_F(OverTheLink, RecordArrivingDuringACommandIsDispatchedNested) {
    Subscribe(live, client, 1);
    server.SendBeforeAnswering(CmdSave, {{2, "50", ""}, {86, "3.5", ""}});
    std::vector<std::string> seenAfterSave;
    // The hook runs while record 87 is still being dispatched. Its save command waits for a reply,
    // and records 2 and 86 come in during that wait and go through the whole handler. Both
    // readings are therefore in place when the send returns, while EngineTimeReading becomes 12
    // only after the hook is done.
    env.updateTrips = [&] {
        client.SendServerCommand(CmdSave, 0);
        seenAfterSave.push_back(display.text("Label41") + " " + live.FuelRateText);
        // Still the previous reading while the cycle runs.
        EXPECT_EQ(live.EngineTimeReading, 0);
    };

    EXPECT_EQ(server.SendRecord(87, "12"), 1);
    EXPECT_EQ(seenAfterSave, std::vector<std::string>{"50 3.5"});
    EXPECT_EQ(server.NestedReplies(), (std::vector<std::optional<std::int32_t>>{1, 1}));
    EXPECT_EQ(live.EngineTimeReading, 12);
}

TEST_F(OverTheLink, WithoutServerTheWatchdogStillReportsTheLoss) {
    // With the server gone the commands of the new subscription do nothing. They must not throw
    // either, or the timer would never get to the colour.
    server.Kill();
    tick(11);
    EXPECT_EQ(display.text("Label23"), "Нет коннекта");
    EXPECT_EQ(display.barColor("ProgressBar1"), kRed);
    EXPECT_EQ(live.SilentTicks, 0);
}

}  // namespace
}  // namespace tb::test
