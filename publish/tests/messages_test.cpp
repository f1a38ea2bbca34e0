// SPDX-License-Identifier: GPL-3.0-or-later
// The messages: every one valid JSON, figures as the window and the logbook
// write them, and the discovery configurations with what Home Assistant
// requires of a sensor.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>

#include "json.h"
#include "payloads.h"

namespace tb::publish {
namespace {

QJsonObject Parsed(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    EXPECT_TRUE(doc.isObject()) << text;
    return doc.object();
}

TEST(Json, FiguresAsWrittenOrNull) {
    const struct {
        const char* text;
        const char* json;  // nullptr: null
    } cases[] = {
        {"12.5", "12.5"}, {"-0.25", "-0.25"}, {"0", "0"},       {"1e3", "1e3"},
        {"000", "0"},     {"007.50", "7.5"},  {"+5", "5"},      {"5.", "5"},
        {"*****", nullptr}, {"", nullptr},   {"12,5", nullptr}, {"inf", nullptr},
        {"nan", nullptr},
    };
    for (const auto& c : cases) {
        const auto n = NumberText(c.text);
        if (c.json) {
            ASSERT_TRUE(n) << c.text;
            EXPECT_EQ(*n, c.json);
        } else {
            EXPECT_FALSE(n) << c.text;
        }
    }
}

TEST(Json, TextsStayValidWhateverTheyHold) {
    const std::string odd = std::string("a\"b\\c\n\x01 \xC3\xA9 \xFF\xFE \xD0", 15);
    const QJsonObject o = Parsed(JsonObject().Text("t", odd).Done());
    EXPECT_EQ(o["t"].toString(), QString::fromUtf8("a\"b\\c\n\x01 é \uFFFD\uFFFD \uFFFD"));
}

LiveSample Sample() {
    LiveSample s;
    s.at = "2024-06-01T12:00:05";
    s.readings = {{"speed_kmh", "52"}, {"engine_rpm", "2100"}, {"engine_temp_c", "000"},
                  {"fuel_rate_lh", "*****"}};
    s.link = "up";
    s.trips = {{"TripA", "12.3", "0.9", "7.32"}, {"TripTank", "310.4", "21.5", "*****"}};
    s.tank = "14.5";
    s.range = "209";
    s.odometer = "123456.7";
    return s;
}

TEST(Messages, LiveReadingsAndState) {
    const QJsonObject live = Parsed(LivePayload(Sample()));
    EXPECT_EQ(live["at"].toString(), "2024-06-01T12:00:05");
    EXPECT_EQ(live["speed_kmh"].toDouble(), 52);
    EXPECT_EQ(live["engine_rpm"].toInt(), 2100);
    EXPECT_EQ(live["engine_temp_c"].toDouble(), 0);
    EXPECT_TRUE(live["fuel_rate_lh"].isNull());
    EXPECT_EQ(live["tank_l"].toDouble(), 14.5);
    EXPECT_EQ(live["range_km"].toDouble(), 209);
    EXPECT_EQ(live["link"].toString(), "up");
    const QJsonObject tripA = live["trips"].toObject()["TripA"].toObject();
    EXPECT_EQ(tripA["distance_km"].toDouble(), 12.3);
    EXPECT_EQ(tripA["consumption_l_100km"].toDouble(), 7.32);
    EXPECT_TRUE(live["trips"].toObject()["TripTank"].toObject()["consumption_l_100km"].isNull());

    EXPECT_EQ(StatePayload(Sample()),
              R"({"tank_l":14.5,"range_km":209,"odometer_km":123456.7})");
}

TEST(Messages, LogbookRows) {
    logbook::LogRow refuel{"refuel", "2024-06-01T18:30:00", "", "TripTank", "412.5", "30.25",
                           "20100", "7.33", "123456.7", "3.5", "full", "36", "tripboard"};
    QJsonObject o = Parsed(RowPayload(refuel, 7));
    EXPECT_EQ(o["event"].toString(), "refuel");
    EXPECT_EQ(o["at"].toString(), "2024-06-01T18:30:00");
    EXPECT_EQ(o["period"].toString(), "");
    EXPECT_EQ(o["distance_km"].toDouble(), 412.5);
    EXPECT_EQ(o["entered_l"].toString(), "full");
    EXPECT_EQ(o["level_after_l"].toDouble(), 36);
    EXPECT_EQ(o["program"].toString(), "tripboard");
    EXPECT_EQ(o["row"].toInt(), 7);
    EXPECT_EQ(o.size(), 14);

    logbook::LogRow day{"day", "2024-06-02T00:00:03", "2024-06-01", "TripDay", "0", "0", "0",
                        "", "123456.7", "", "", "", "tripboard-ab"};
    o = Parsed(RowPayload(day, 8));
    EXPECT_TRUE(o["consumption_l_100km"].isNull());
    EXPECT_TRUE(o["entered_l"].isNull());
    EXPECT_TRUE(o["level_before_l"].isNull());
    EXPECT_EQ(o["period"].toString(), "2024-06-01");

    const Topics topics{"tripboard/car"};
    EXPECT_EQ(topics.Logbook("day"), "tripboard/car/logbook/day");
    EXPECT_EQ(topics.Logbook("x/#"), "tripboard/car/logbook/other");
}

TEST(Messages, DiscoveryGivesEachFigureASensorOfOneDevice) {
    Target t;
    t.clientId = "car.pc-tripboard";
    t.topic = "tripboard/car.pc-tripboard";
    const std::vector<Message> all = DiscoveryMessages(t, "tripboard", "0.1");
    ASSERT_GE(all.size(), 12u);
    std::set<QString> ids;
    for (const Message& m : all) {
        EXPECT_TRUE(m.topic.starts_with("homeassistant/sensor/car_pc-tripboard/")) << m.topic;
        EXPECT_TRUE(m.topic.ends_with("/config")) << m.topic;
        const QJsonObject o = Parsed(m.payload);
        for (const char* key : {"name", "unique_id", "state_topic", "value_template",
                                "availability_topic", "device"}) {
            EXPECT_TRUE(o.contains(key)) << m.topic << " " << key;
        }
        EXPECT_TRUE(ids.insert(o["unique_id"].toString()).second);
        const QString state = o["state_topic"].toString();
        EXPECT_TRUE(state == "tripboard/car.pc-tripboard/live" ||
                    state == "tripboard/car.pc-tripboard/state" ||
                    state == "tripboard/car.pc-tripboard/last_trip")
            << state.toStdString();
        EXPECT_TRUE(o["value_template"].toString().startsWith("{{ value_json."));
        const QJsonObject device = o["device"].toObject();
        EXPECT_EQ(device["identifiers"].toArray().first().toString(),
                  "tripboard_car_pc-tripboard");
        EXPECT_EQ(device["model"].toString(), "tripboard");
        EXPECT_EQ(device["sw_version"].toString(), "0.1");
        if (o["device_class"].toString() == "temperature") {
            EXPECT_EQ(o["unit_of_measurement"].toString(), "°C");
        }
    }
    // Without live messages no sensor waits for them.
    t.liveInterval = 0;
    for (const Message& m : DiscoveryMessages(t, "tripboard", "0.1")) {
        EXPECT_NE(Parsed(m.payload)["state_topic"].toString(), "tripboard/car.pc-tripboard/live");
    }
}

}  // namespace
}  // namespace tb::publish
