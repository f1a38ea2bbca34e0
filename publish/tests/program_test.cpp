// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboards as a driver runs them, with the real broker: without a
// [publish] section the program does not even load the MQTT module; with
// one, a dashboard killed (SIGKILL) after sending rows the broker had not
// acknowledged sends them again when it starts next, and none is lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <thread>

#include "broker.h"
#include "child_process.h"
#include "logbook_file.h"
#include "sent_position.h"
#include "temp_dir.h"

namespace tb::publish {
namespace {

using test::Received;

// A bounded wait (a guard, not a timing).
template <class F>
bool Eventually(F done) {
    for (int i = 0; i < 600; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

logbook::LogRow Row(int n) {
    return {"day", "2024-06-0" + std::to_string(n) + "T00:00:05", "2024-06-0" + std::to_string(n - 1),
            "TripDay", std::to_string(10 * n) + ".5", "2.1", "3600", "", "1000.5", "", "", "",
            "tripboard"};
}

// A driver's own folders for one dashboard, and its settings file.
struct Driver {
    explicit Driver(const std::string& settings) {
        for (const char* d : {"config/tripboard", "data/tripboard", "run"}) {
            std::filesystem::create_directories(home.file(d));
        }
        for (const char* d : {"config", "config/tripboard", "data", "data/tripboard", "run"}) {
            ::chmod(home.file(d).c_str(), 0700);
        }
        std::ofstream(home.file("config/tripboard/tripboard.conf")) << settings;
        ::chmod(home.file("config/tripboard/tripboard.conf").c_str(), 0600);
    }
    std::unique_ptr<tb::test::ChildProcess> Start(const char* program = TRIPBOARD_PROGRAM) {
        return std::make_unique<tb::test::ChildProcess>(
            program, std::vector<std::string>{"-platform", "offscreen"},
            std::vector<std::string>{"XDG_CONFIG_HOME=" + home.file("config"),
                                     "XDG_DATA_HOME=" + home.file("data"),
                                     "XDG_RUNTIME_DIR=" + home.file("run"),
                                     "HOME=" + home.path()},
            home.file("output.txt"));
    }
    std::string Logbook() const { return home.file("data/tripboard/logbook.csv"); }
    std::string Output() const { return tb::test::ReadFile(home.file("output.txt")); }
    tb::test::TempDir home;
};

std::string Maps(pid_t pid) {
    return tb::test::ReadFile("/proc/" + std::to_string(pid) + "/maps");
}

class DashboardAndBroker : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = test::BrokerMissing(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(broker.Start());
    }
    std::string Section(const std::string& more = {}) const {
        return "[publish]\nmqtt = mqtt://127.0.0.1:" + std::to_string(broker.Port()) +
               "\nclient_id = golf\n" + more;
    }
    tb::test::TempDir brokerDir;
    test::MosquittoBroker broker{brokerDir.path(), {}};
};

TEST_F(DashboardAndBroker, WithoutASectionTheModuleIsNeverLoaded) {
    test::Subscriber status(broker.Port(), {"tripboard/+/status"});
    Driver plain("[display]\nnight = off\n");
    Driver publishing(Section());
    const auto without = plain.Start();
    const auto with = publishing.Start(TRIPBOARD_AB_PROGRAM);
    // Both are up once the publishing one is on the broker.
    ASSERT_TRUE(status.WaitFor([](auto& m) {
        return !m.empty() && m.back().payload == "online";
    }));
    ASSERT_TRUE(without->Running());
    EXPECT_NE(Maps(with->Pid()).find("libmosquitto"), std::string::npos);
    EXPECT_NE(Maps(with->Pid()).find("tripboard-publish.so"), std::string::npos);
    const std::string maps = Maps(without->Pid());
    EXPECT_NE(maps.find("libQt6Widgets"), std::string::npos);
    EXPECT_EQ(maps.find("libmosquitto"), std::string::npos);
    EXPECT_EQ(maps.find("tripboard-publish"), std::string::npos);
    EXPECT_EQ(status.Messages().front().topic, "tripboard/golf/status");
    without->Signal(SIGTERM);
    with->Signal(SIGTERM);
    EXPECT_TRUE(without->Wait(10000));
    EXPECT_TRUE(with->Wait(10000));
    EXPECT_EQ(plain.Output().find("publish"), std::string::npos) << plain.Output();
    // Gone: the broker says so for it (its goodbye or its will).
    EXPECT_TRUE(status.WaitFor([](auto& m) { return m.back().payload == "offline"; }));
}

TEST_F(DashboardAndBroker, AKilledDashboardSendsAgainWhatWasNotAcknowledged) {
    Driver driver(Section("live_interval = 0\ndiscovery = off\n"));
    logbook::AppendRows(driver.Logbook(), {Row(1), Row(2), Row(3)});
    const SentFile sent(driver.Logbook(),
                        "mqtt://127.0.0.1:" + std::to_string(broker.Port()) + "/tripboard/golf");
    const auto mark = [&] {
        std::string why;
        return sent.Load(why).value_or(SentMark{}).rows;
    };
    test::Subscriber rows(broker.Port(), {"tripboard/golf/logbook/#"});
    const auto received = [&] {
        std::vector<int> out;
        for (const Received& r : rows.Messages()) {
            out.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(r.payload))
                              .object()["row"]
                              .toInt());
        }
        return out;
    };

    auto dashboard = driver.Start();
    ASSERT_TRUE(Eventually([&] { return mark() == 3; })) << driver.Output();
    EXPECT_EQ(received(), (std::vector<int>{1, 2, 3}));

    // The broker stops answering; the rows of a day closed meanwhile are
    // sent to it, and the dashboard is killed before any acknowledgement.
    broker.Pause();
    logbook::AppendRows(driver.Logbook(), {Row(4), Row(5)});
    ASSERT_TRUE(Eventually([&] { return broker.Unread() > 0; }));
    std::size_t before = 0;
    Eventually([&] {
        const std::size_t now = broker.Unread();
        return std::exchange(before, now) == now;  // both rows are in
    });
    dashboard->Signal(SIGKILL);
    ASSERT_TRUE(dashboard->Wait(10000));
    EXPECT_EQ(mark(), 3u);
    broker.Resume();

    dashboard = driver.Start();
    ASSERT_TRUE(Eventually([&] { return mark() == 5; })) << driver.Output();
    ASSERT_TRUE(rows.WaitFor([&](auto& m) { return m.size() >= 5; }));
    const std::vector<int> got = received();
    // 1-3 were acknowledged and came once; 4 and 5 came again, in order.
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 3), (std::vector<int>{1, 2, 3}));
    const std::vector<int> tail(got.begin() + 3, got.end());
    EXPECT_TRUE(tail == (std::vector<int>{4, 5}) || tail == (std::vector<int>{4, 4, 5}) ||
                tail == (std::vector<int>{4, 5, 4, 5}))
        << ::testing::PrintToString(tail);
    dashboard->Signal(SIGTERM);
    EXPECT_TRUE(dashboard->Wait(10000));
}

}  // namespace
}  // namespace tb::publish
