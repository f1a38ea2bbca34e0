// SPDX-License-Identifier: GPL-3.0-or-later
// The [publish] section and its --mqtt options: what each line gives, what
// is refused and how it is said (a password never repeated), and the
// defaults a program publishes with.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "publish_settings.h"
#include "temp_dir.h"

namespace tb::publish {
namespace {

struct Loaded {
    extras::Loaded loaded;
    PublishSettings settings;
    std::string report;
};

Loaded Load(const std::string& file, std::vector<std::string> options = {}) {
    test::TempDir dir;
    const std::string path = dir.file("tripboard.conf");
    std::ofstream(path, std::ios::binary) << file;
    std::vector<std::string> args = {"tripboard"};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream report;
    PublishSection section;
    Loaded l{extras::LoadSettings(args, report, path, {&section}), {}, {}};
    l.settings = section.Settings();
    l.report = report.str();
    return l;
}

TEST(PublishSettings, EveryKeyOfTheSectionIsRead) {
    const Loaded l = Load(
        "[display]\n"
        "night = on\n"
        "[publish]\n"
        "mqtt = mqtts://broker.home:8884\n"
        "user = car\n"
        "password_file = /home/driver/.config/tripboard/mqtt.password\n"
        "ca_file = \"/etc/ssl/home-ca.pem\"\n"
        "client_id = golf\n"
        "topic = cars/golf\n"
        "live_interval = 10   # seconds\n"
        "Discovery = OFF\n");
    EXPECT_EQ(l.report, "");
    EXPECT_TRUE(l.loaded.errors.empty());
    EXPECT_EQ(l.loaded.settings.night, extras::NightMode::On);
    const PublishSettings& s = l.settings;
    ASSERT_TRUE(s.broker);
    EXPECT_TRUE(s.broker->tls);
    EXPECT_EQ(s.broker->host, "broker.home");
    EXPECT_EQ(s.broker->port, 8884);
    EXPECT_EQ(s.user, "car");
    EXPECT_EQ(s.passwordFile, "/home/driver/.config/tripboard/mqtt.password");
    EXPECT_EQ(s.caFile, "/etc/ssl/home-ca.pem");
    EXPECT_EQ(s.clientId, "golf");
    EXPECT_EQ(s.topic, "cars/golf");
    EXPECT_EQ(s.liveInterval, 10);
    EXPECT_EQ(s.discovery, false);
}

TEST(PublishSettings, NoSectionPublishesNothing) {
    const Loaded l = Load("[display]\nnight = off\n");
    EXPECT_EQ(l.report, "");
    EXPECT_FALSE(l.settings.broker);
    EXPECT_FALSE(TargetFor(l.settings, "tripboard"));
}

TEST(PublishSettings, OptionsCountOverTheFile) {
    const Loaded l = Load("[publish]\nmqtt = mqtt://a:1\nlive_interval = 3\n",
                          {"--mqtt=mqtt://b", "--mqtt-live-interval", "0", "--mqtt-topic=x/y"});
    EXPECT_TRUE(l.loaded.errors.empty());
    ASSERT_TRUE(l.settings.broker);
    EXPECT_EQ(l.settings.broker->Url(), "mqtt://b:1883");
    EXPECT_EQ(l.settings.liveInterval, 0);
    EXPECT_EQ(l.settings.topic, "x/y");
    EXPECT_FALSE(Load("[publish]\nmqtt = mqtt://a\n", {"--mqtt=off"}).settings.broker);
}

TEST(PublishSettings, BadLinesAreSaidAndSkipped) {
    const Loaded l = Load(
        "[publish]\n"
        "mqtt = http://broker\n"
        "live_interval = 2.5\n"
        "client_id = car+1\n"
        "topic = cars/#\n"
        "password_file = relative/file\n"
        "colour = red\n"
        "mqtt = mqtt://broker\n"
        "mqtt = mqtt://broker2\n");
    const std::string& r = l.report;
    EXPECT_NE(r.find(":2: mqtt = http://broker: not mqtt://HOST:PORT or mqtts://HOST:PORT; "
                     "ignored\n"),
              std::string::npos)
        << r;
    EXPECT_NE(r.find(":3: live_interval = 2.5: not a whole number of seconds"), std::string::npos);
    EXPECT_NE(r.find(":4: client_id = car+1: holds '+', '#', '/'"), std::string::npos);
    EXPECT_NE(r.find(":5: topic = cars/#: holds '+', '#'"), std::string::npos);
    EXPECT_NE(r.find(":6: password_file = relative/file: not an absolute path"),
              std::string::npos);
    EXPECT_NE(r.find(":7: colour: unknown setting; ignored"), std::string::npos);
    EXPECT_NE(r.find(":9: mqtt is set again (first on line 8)"), std::string::npos);
    EXPECT_EQ(r.find("unknown section"), std::string::npos);
    ASSERT_TRUE(l.settings.broker);
    EXPECT_EQ(l.settings.broker->host, "broker2");
    EXPECT_EQ(l.settings.clientId, "");
    EXPECT_EQ(l.settings.liveInterval, kDefaultLiveInterval);
}

// A password is never taken and never repeated, from the file or the
// command line; keys of the section outside it are not taken either.
TEST(PublishSettings, APasswordIsRefusedWithoutBeingRepeated) {
    const Loaded file = Load("[publish]\npassword = hunter2\n");
    EXPECT_NE(file.report.find(":2: password = ...: a password is only read from a file"),
              std::string::npos)
        << file.report;
    EXPECT_EQ(file.report.find("hunter2"), std::string::npos);

    const Loaded line = Load("", {"--mqtt-password=hunter2"});
    ASSERT_EQ(line.loaded.errors.size(), 1u);
    EXPECT_EQ(line.loaded.errors[0].find("hunter2"), std::string::npos);
    EXPECT_NE(line.loaded.errors[0].find("--mqtt-password: a password is only read"),
              std::string::npos);

    const Loaded outside = Load("mqtt = mqtt://broker\n");
    EXPECT_FALSE(outside.settings.broker);
    EXPECT_NE(outside.report.find("mqtt: unknown setting"), std::string::npos);
}

TEST(PublishSettings, BrokerAddresses) {
    const struct {
        const char* url;
        const char* parsed;  // nullptr: refused
    } cases[] = {
        {"mqtt://broker.home", "mqtt://broker.home:1883"},
        {"mqtts://broker.home", "mqtts://broker.home:8883"},
        {"MQTT://10.0.0.2:1884/", "mqtt://10.0.0.2:1884"},
        {"mqtts://[::1]:8883", "mqtts://[::1]:8883"},
        {"mqtt://[::1]", "mqtt://[::1]:1883"},
        {"mqtt://", nullptr},
        {"mqtt://host:0", nullptr},
        {"mqtt://host:65536", nullptr},
        {"mqtt://host:", nullptr},
        {"mqtt://host:x", nullptr},
        {"mqtt://user:secret@host", nullptr},
        {"mqtt://host/path", nullptr},
        {"mqtt://[::1", nullptr},
        {"mqtt://ho st", nullptr},
        {"tcp://host", nullptr},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto b = ParseBroker(c.url, why);
        if (c.parsed) {
            ASSERT_TRUE(b) << c.url << ": " << why;
            EXPECT_EQ(b->Url(), c.parsed);
        } else {
            EXPECT_FALSE(b) << c.url;
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST(PublishSettings, ClientIdsAndTopicsThatCannotStandInATopic) {
    EXPECT_EQ(ClientIdProblem("carpc-tripboard"), "");
    for (const std::string& id :
         {std::string(), std::string("a+b"), std::string("a#"), std::string("a/b"),
          std::string("a b"), std::string("a\0b", 3), std::string(65, 'x')}) {
        EXPECT_NE(ClientIdProblem(id), "") << id;
    }
    EXPECT_EQ(TopicProblem("cars/golf"), "");
    for (const std::string& topic :
         {std::string(), std::string("a/+/b"), std::string("a/#"), std::string("$SYS/x"),
          std::string("/a"), std::string("a/"), std::string("a//b"), std::string("a\nb"),
          std::string(129, 'x')}) {
        EXPECT_NE(TopicProblem(topic), "") << topic;
    }
}

TEST(PublishSettings, DefaultsOfAProgram) {
    PublishSettings s;
    std::string why;
    s.broker = ParseBroker("mqtt://broker", why);
    const auto t = TargetFor(s, "tripboard-ab");
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->clientId.ends_with("-tripboard-ab"));
    EXPECT_EQ(ClientIdProblem(t->clientId), "");
    EXPECT_EQ(t->topic, "tripboard/" + t->clientId);
    EXPECT_TRUE(t->discovery);
    EXPECT_EQ(t->liveInterval, 5);
    EXPECT_EQ(DefaultClientId(std::string(100, 'p')).size(), 64u);
}

}  // namespace
}  // namespace tb::publish
