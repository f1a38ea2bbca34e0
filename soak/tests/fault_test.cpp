// SPDX-License-Identifier: GPL-3.0-or-later
// Short fault runs: the real dashboard killed mid-drive, the window's logic
// against a server that misbehaves and one that dies, with the watchdog's
// ticks given by hand so that no run waits for the clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <memory>

#include "commands.h"
#include "fault_runs.h"
#include "hostile.h"
#include "link_directory.h"
#include "qt_app.h"
#include "temp_dir.h"
#include "text_field.h"
#include "unit1.h"

namespace tb::soak {
namespace {

using test::PumpUntil;

QString Utf8(const char* s) {
    return QString::fromUtf8(s);
}

TEST(Faults, SigkillMidDriveLosesAtMostTheCycleInFlight) {
    test::TempDir dir;
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    const KillFigures f = KillRuns({TARMOLINK_SIM, TRIPBOARD_PROGRAM, dir.path()}, 3, 0, 600, 7,
                                   KillFrom::kFirstCycle);
    setenv("XDG_DATA_HOME", (test::TestHome() + "/.local/share").c_str(), 1);
    EXPECT_EQ(f.runs, 3);
    EXPECT_GT(f.cyclesCounted, 0) << "no kill came mid-drive";
    for (const auto& failure : f.failures)
        ADD_FAILURE() << failure;
}

// The window's logic against the project's test server in this process.
class FormAgainstHostileServer : public ::testing::Test {
  protected:
    FormAgainstHostileServer() : server(NewServer()), form(Config()) {
        form.Timer1().stop();  // the ticks are given by hand
    }

    std::unique_ptr<test::TestServer> NewServer() {
        auto s = std::make_unique<test::TestServer>(dir.path());
        s->SetPump([] { QApplication::processEvents(); });
        return s;
    }
    DashboardConfig Config() {
        DashboardConfig c;
        c.linkDirectory = dir.path();
        c.storePath = dir.file("rashod.ini");
        return c;
    }
    // Watchdog ticks until the dashboard has registered again; the link is
    // lost on the eleventh tick without a record. The broken connection is
    // dropped first, as the event loop would before the ticks came.
    bool TickUntilRegistered(std::size_t before) {
        if (!PumpUntil([&] { return form.Link().Fd() < 0; }))
            return false;
        for (int tick = 0; tick < 12; ++tick) {
            form.Logic().Timer1Timer();
            if (Registrations(*server) > before)
                return true;
        }
        return false;
    }
    QString Status() { return form.Field("Label23")->text(); }

    test::TempDir dir;
    std::unique_ptr<test::TestServer> server;
    TForm1 form;
};

TEST_F(FormAgainstHostileServer, KeepsAnsweringAndFindsTheServerAgain) {
    HostileHooks hooks;
    hooks.awaitRegistration = [&](std::size_t before) { return TickUntilRegistered(before); };
    hooks.newServer = [&] { return NewServer(); };
    const HostileFigures f = RunHostileServer(server, hooks);
    EXPECT_GT(f.cases, 10);
    for (const auto& failure : f.failures)
        ADD_FAILURE() << failure;
    EXPECT_EQ(Status(), Utf8("Есть коннект"));
}

TEST_F(FormAgainstHostileServer, DeadServerShowsNoConnectionUntilTheNewOneSends) {
    ASSERT_EQ(server->SendRecord(1, "40"), 1);
    EXPECT_EQ(Status(), Utf8("Есть коннект"));
    server->Kill();
    server.reset();
    for (int tick = 0; tick < 10; ++tick)
        form.Logic().Timer1Timer();
    EXPECT_EQ(Status(), Utf8("Есть коннект")) << "the link counts as lost only on the 11th tick";
    form.Logic().Timer1Timer();
    EXPECT_EQ(Status(), Utf8("Нет коннекта"));

    server = NewServer();
    ASSERT_TRUE(TickUntilRegistered(0));
    EXPECT_EQ(Status(), Utf8("Нет коннекта")) << "the status stays until the next record";
    const auto commands = server->Commands();
    ASSERT_EQ(commands.size(), 21u) << "one registration and twenty subscriptions";
    EXPECT_EQ(commands.back().code, CmdSubscribe);
    EXPECT_EQ(server->SendRecord(1, "41"), 1);
    EXPECT_TRUE(PumpUntil([&] { return Status() == Utf8("Есть коннект"); }));
}

}  // namespace
}  // namespace tb::soak
