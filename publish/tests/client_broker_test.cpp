// SPDX-License-Identifier: GPL-3.0-or-later
// The client against the distribution's real Mosquitto broker: the logbook's
// rows in order, marked only once acknowledged, across a broker stopped and
// started again and one that stops answering; a user with a password and TLS
// with the test's own CA, and the one line each wrong setting gives; the
// live readings, the retained state and the discovery configurations as a
// later subscriber sees them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <thread>

#include "broker.h"
#include "client.h"
#include "logbook_file.h"
#include "temp_dir.h"

// Tests drive the client from outside and judge it by three things: the lines it says, the
// messages a separate subscriber gets, and the mark in the file on disk. AgainstBroker gives each
// test its own logbook, broker folder and client settings; RunningClient runs PublishClient::Run
// on a thread until it is destroyed, which is how a test ends the program. Rows go in through the
// logbook file, live samples through the Outbox. A test has to set port from its broker before it
// uses MarkReaches or Mark, as the port is part of the target they look up.
extern "C" tb::publish::Transport* tripboard_publish_transport(
    const tb::publish::ConnectOptions& options, tb::publish::TransportEvents& events);

namespace tb::publish {
namespace {

using test::Received;

// A row that can be told from the others: n gives the minute, the distance and, by being odd or
// even, the kind. Row(3) is a trip at 10:03:00 with "3.5"; Row(2) is a refuel. Tests append them
// from 1 up, so n is also the row's place in the logbook. n has to stay below 60 to be a valid
// minute.
logbook::LogRow Row(int n) {
    const std::string at = "2024-06-01T10:" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ":00";
    return {n % 2 ? "trip" : "refuel", at, "", n % 2 ? "TripA" : "TripTank",
            std::to_string(n) + ".5", "0.7", "60", "", "1000.5", "", "", "", "tripboard"};
}

QJsonObject Json(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// The rows' places ("row") in the order they were received on the logbook's topics.
std::vector<int> RowsReceived(const std::vector<Received>& all, const std::string& base) {
    std::vector<int> rows;
    for (const Received& r : all) {
        // The slash at the end keeps out the other topics under base, such as "/last_trip", whose
        // payload has a "row" too.
        if (r.topic.starts_with(base + "/logbook/")) {
            rows.push_back(Json(r.payload)["row"].toInt());
        }
    }
    return rows;
}

// A client on its own thread, as the program runs it; what it says is kept.
class RunningClient {
  public:
    explicit RunningClient(ClientSetup setup) : outbox_(std::make_shared<Outbox>()) {
        setup.makeTransport = &tripboard_publish_transport;
        // May be called on the client's thread while the test reads said_, hence the lock. It
        // replaces whatever the caller had put in say.
        setup.say = [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            said_.push_back(line);
        };
        thread_ = std::thread([this, setup = std::move(setup)] {
            PublishClient(setup, outbox_).Run();
        });
    }
    ~RunningClient() {
        // Stop comes before join: joining first would leave the thread with nothing to tell it to
        // end.
        outbox_->Stop();
        thread_.join();
    }
    Outbox& Box() { return *outbox_; }
    std::vector<std::string> Said() {
        std::lock_guard lock(mutex_);
        return said_;
    }
    // Waits a bounded while for a line holding `part`.
    bool WaitToSay(const std::string& part) {
        for (int i = 0; i < 300; ++i) {
            for (const std::string& line : Said()) {
                if (line.find(part) != std::string::npos) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    std::shared_ptr<Outbox> outbox_;
    std::mutex mutex_;
    std::vector<std::string> said_;
    std::thread thread_;
};

class AgainstBroker : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = test::BrokerMissing(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    ClientSetup Setup(int port, const std::string& host = "127.0.0.1", bool tls = false) {
        ClientSetup s;
        s.target.broker = Broker{tls, host, port};
        s.target.clientId = "golf-tripboard";
        s.target.topic = base;
        s.target.liveInterval = 1;
        s.logbookPath = logbook;
        s.program = "tripboard";
        s.version = "0.1";
        return s;
    }
    // Waits a bounded while until the mark says n rows.
    bool MarkReaches(std::size_t n) {
        // The target must be spelt as the client spells it, or the lookup finds no line and the
        // mark stays at 0.
        const SentFile sent(logbook, "mqtt://127.0.0.1:" + std::to_string(port) + "/" + base);
        for (int i = 0; i < 300; ++i) {
            std::string why;
            // A mark past n ends the wait with false at once, so rows marked too early are a
            // failure, not a success. A file that cannot be loaded counts as not there yet.
            if (const auto mark = sent.Load(why); mark && mark->rows >= n) {
                return mark->rows == n;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::size_t Mark() {
        std::string why;
        return SentFile(logbook, "mqtt://127.0.0.1:" + std::to_string(port) + "/" + base)
            .Load(why)
            .value_or(SentMark{})
            .rows;
    }

    tb::test::TempDir data, brokerDir;
    std::string logbook = data.file("logbook.csv");
    std::string base = "tripboard/golf-tripboard";
    int port = 0;
};

std::vector<int> Count(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) {
        v.push_back(i);
    }
    return v;
}

TEST_F(AgainstBroker, RowsGoInOrderAndAreMarkedOnlyOnceAcknowledged) {
    test::MosquittoBroker broker(brokerDir.path(), {});
    port = broker.Port();
    // Rows written while no broker could be reached.
    logbook::AppendRows(logbook, {Row(1), Row(2), Row(3)});
    auto client = std::make_unique<RunningClient>(Setup(port));
    ASSERT_TRUE(client->WaitToSay("127.0.0.1:" + std::to_string(port) + ": "));
    EXPECT_EQ(Mark(), 0u);

    ASSERT_TRUE(broker.Start());
    test::Subscriber sub(port, {base + "/#"});
    // The wait takes 3 or more, so a row sent twice still ends it and then shows in the exact
    // comparison below.
    ASSERT_TRUE(sub.WaitFor([&](auto& m) { return RowsReceived(m, base).size() >= 3; }));
    ASSERT_TRUE(MarkReaches(3));
    EXPECT_EQ(RowsReceived(sub.Messages(), base), Count(1, 3));
    const auto trips = sub.On(base + "/logbook/trip");
    ASSERT_EQ(trips.size(), 2u);
    EXPECT_EQ(Json(trips[0].payload)["distance_km"].toDouble(), 1.5);
    EXPECT_FALSE(trips[0].retained);

    // The broker goes away; rows written meanwhile go once it is back.
    broker.Stop();
    logbook::AppendRows(logbook, {Row(4), Row(5)});
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(sub.WaitFor([&](auto& m) { return RowsReceived(m, base).size() >= 5; }));
    ASSERT_TRUE(MarkReaches(5));
    EXPECT_EQ(RowsReceived(sub.Messages(), base), Count(1, 5));

    // It stops answering: the rows sent meanwhile are not marked, and the
    // client that ends then (as a killed program would) leaves them unmarked.
    broker.Pause();
    logbook::AppendRows(logbook, {Row(6), Row(7)});
    // Waits up to 5 seconds until bytes lie unread at the frozen broker; ending the client earlier
    // could test nothing, as no row might have left it.
    for (int i = 0; i < 100 && broker.Unread() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(broker.Unread(), 0u);
    // The broker is still frozen, so no acknowledgement can come for 6 and 7 while the client
    // ends.
    client.reset();
    EXPECT_EQ(Mark(), 5u);
    broker.Resume();
    client = std::make_unique<RunningClient>(Setup(port));
    // The new client has only the file to go by, where the mark is 5, so it starts with row 6
    // again.
    ASSERT_TRUE(MarkReaches(7));
    ASSERT_TRUE(sub.WaitFor([&](auto& m) {
        const auto rows = RowsReceived(m, base);
        return std::count(rows.begin(), rows.end(), 7) >= 1 && rows.back() == 7;
    }));
    // Acknowledged rows came once; what reached the broker unacknowledged
    // (6, or 6 and 7) came again, in order, before the rest.
    std::vector<int> rows = RowsReceived(sub.Messages(), base);
    ASSERT_GE(rows.size(), 7u);
    EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 5), Count(1, 5));
    const std::vector<int> tail(rows.begin() + 5, rows.end());
    EXPECT_TRUE(tail == Count(6, 7) || tail == (std::vector<int>{6, 6, 7}) ||
                tail == (std::vector<int>{6, 7, 6, 7}))
        << ::testing::PrintToString(tail);
}

TEST_F(AgainstBroker, ALaterSubscriberSeesStateDiscoveryAndLastTripAtOnce) {
    test::MosquittoBroker broker(brokerDir.path(), {});
    port = broker.Port();
    ASSERT_TRUE(broker.Start());
    logbook::AppendRows(logbook, {Row(1), Row(2)});
    // Each subscriber needs an id of its own: the broker drops a client when another connects with
    // the same id.
    test::Subscriber live(port, {base + "/live", base + "/state"}, {}, "live-watcher");
    RunningClient client(Setup(port));
    LiveSample s;
    s.at = "2024-06-01T12:00:05";
    s.readings = {{"speed_kmh", "52"}, {"engine_temp_c", "91"}};
    s.link = "up";
    s.tank = "14.5";
    s.range = "209";
    s.odometer = "1000.5";
    ASSERT_TRUE(MarkReaches(2));
    client.Box().PostLive(s);
    ASSERT_TRUE(live.WaitFor([&](auto& m) { return m.size() >= 2; }));
    const auto readings = live.On(base + "/live");
    ASSERT_EQ(readings.size(), 1u);
    const QJsonObject reading = Json(readings.front().payload);
    EXPECT_EQ(reading["speed_kmh"].toDouble(), 52);
    EXPECT_EQ(reading["engine_temp_c"].toDouble(), 91);
    EXPECT_EQ(reading["link"].toString(), "up");
    EXPECT_FALSE(readings.front().retained);

    // Connects after the publishing, so what it gets at first is what the broker kept.
    test::Subscriber later(port, {base + "/status", base + "/state", base + "/last_trip",
                                  "homeassistant/#"},
                           {}, "later");
    ASSERT_TRUE(later.WaitFor([&](auto& m) {
        return std::any_of(m.begin(), m.end(), [&](auto& r) { return r.topic == base + "/state"; });
    }));
    // One message each for status, state and last_trip, and 15 discovery configurations.
    ASSERT_TRUE(later.WaitFor([&](auto& m) { return m.size() >= 3 + 15; }));
    for (const Received& r : later.Messages()) {
        // A broker sets this flag on messages it had stored before the subscription, so it shows
        // that each was published to be kept.
        EXPECT_TRUE(r.retained) << r.topic;
        if (r.topic == base + "/status") {
            EXPECT_EQ(r.payload, "online");
        } else if (r.topic == base + "/state") {
            // Compared as text, so the order of the keys and the form of the numbers count too.
            EXPECT_EQ(r.payload, R"({"tank_l":14.5,"range_km":209,"odometer_km":1000.5})");
        } else if (r.topic == base + "/last_trip") {
            // Row 2 is a refuel, so the last trip is row 1.
            EXPECT_EQ(Json(r.payload)["row"].toInt(), 1);
        } else {
            const QJsonObject config = Json(r.payload);
            EXPECT_TRUE(r.topic.starts_with("homeassistant/sensor/golf-tripboard/")) << r.topic;
            EXPECT_FALSE(config["unique_id"].toString().isEmpty()) << r.topic;
            EXPECT_TRUE(config["state_topic"].toString().startsWith(QString::fromStdString(base)));
            EXPECT_EQ(config["device"].toObject()["model"].toString(), "tripboard");
        }
    }
}

// One broker with a user and TLS; each wrong setting gives one line and no
// connection, the right ones connect.
TEST_F(AgainstBroker, UserPasswordAndTls) {
    const test::TestCa ca = test::MakeTestCa(brokerDir.path());
    test::MosquittoBroker broker(brokerDir.path(), {"car", "s3cret", ca});
    port = broker.Port();
    ASSERT_TRUE(broker.Start());
    // Logs in with the right settings and sees the status topic of every case, whichever client id
    // it uses.
    test::Subscriber status(port, {"+/+/status"}, {"car", "s3cret", ca.caFile}, "status");
    const std::string good = data.file("password"), bad = data.file("bad"),
                      open = data.file("open");
    tb::test::WriteWholeFile(good, "s3cret\n");
    tb::test::WriteWholeFile(bad, "guess\n");
    // Holds the right password, so the file's mode is the sole reason to refuse it.
    tb::test::WriteWholeFile(open, "s3cret\n");
    ::chmod(good.c_str(), 0600);
    ::chmod(bad.c_str(), 0600);
    ::chmod(open.c_str(), 0644);
    // The first case is right throughout; each later one changes a single setting from it, so the
    // expected line can come from that setting alone.
    const struct {
        const char* name;
        const char* host;
        std::string passwordFile;
        std::string caFile;
        const char* said;  // nullptr: it connects
    } cases[] = {
        {"the user's password and the CA", "localhost", good, ca.caFile, nullptr},
        {"a wrong password", "localhost", bad, ca.caFile, "refused the connection: "},
        {"a password file others may read", "localhost", open, ca.caFile,
         "may be read or written by group or others"},
        {"another CA", "localhost", good, ca.otherCa, "TLS: certificate verify failed"},
        {"the system's CAs", "localhost", good, "", "TLS: certificate verify failed"},
        {"a host the certificate is not for", "127.0.0.1", good, ca.caFile,
         "TLS: certificate verify failed"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientSetup setup = Setup(port, c.host, true);
        // An id and topic of its own for each case, car1 to car6, so a status message tells which
        // case it came from.
        setup.target.clientId = "car" + std::to_string(++n);
        setup.target.topic = "tripboard/" + setup.target.clientId;
        setup.target.user = "car";
        setup.target.passwordFile = c.passwordFile;
        setup.target.caFile = c.caFile;
        RunningClient client(setup);
        if (!c.said) {
            EXPECT_TRUE(status.WaitFor([&](auto& m) {
                return std::any_of(m.begin(), m.end(), [&](auto& r) {
                    return r.topic == setup.target.topic + "/status" && r.payload == "online";
                });
            }));
            EXPECT_EQ(client.Said(), std::vector<std::string>{});
            continue;
        }
        ASSERT_TRUE(client.WaitToSay(c.said));
        const std::vector<std::string> said = client.Said();
        EXPECT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        EXPECT_EQ(said.front().find("s3cret"), std::string::npos);
        EXPECT_EQ(said.front().find("guess"), std::string::npos);
    }
    // None of the refused ones came through.
    for (const Received& r : status.Messages()) {
        // car1 is the first case, the one with nothing wrong.
        EXPECT_EQ(r.topic, "tripboard/car1/status");
    }
}

}  // namespace
}  // namespace tb::publish
