// SPDX-License-Identifier: GPL-3.0-or-later
// What is published of the window: the live readings and the trips' figures
// of both builds' real windows (offscreen), fed through the logic's dispatch,
// are the ones their fields show, under the names docs/publish.md gives.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>

#include "cp1251.h"
#include "fake_clock.h"
#include "layout_two_trip.h"
#include "parameter_record.h"
#include "payloads.h"
#include "temp_dir.h"
#include "text_field.h"
#include "two_trip.h"
#include "unit1.h"
#include "window_publisher.h"

namespace tb::publish {
namespace {

struct Build {
    const char* program;
    bool fourTrip;
};

class WindowSample : public ::testing::TestWithParam<Build> {
  protected:
    void SetUp() override {
        std::ofstream(dir.file("rashod.ini"), std::ios::binary)
            << "[TripTank]\r\nFuelLevel=20\r\nTrip=300\r\nFuel=24\r\n[TripA]\r\nTrip=12.5\r\n"
               "Fuel=1\r\n[TripTotal]\r\nTrip=1000.5\r\n";
        DashboardConfig c;
        if (!GetParam().fourTrip) {
            c.layout = TwoTripLayout();
            c.variant = TwoTripVariant();
        }
        c.programName = GetParam().program;
        c.linkDirectory = dir.path();
        c.storePath = dir.file("rashod.ini");
        c.clock = &clock;
        form = std::make_unique<TForm1>(c);
        form->Timer1().stop();
    }
    void Feed(std::uint32_t id, const char* value, const char* descriptor = "") {
        const auto data = EncodeParameterRecord(Utf8ToCp1251(value), descriptor);
        EXPECT_EQ(form->Logic().HandleRecord(id, data.data(), data.size()), 1) << id;
    }
    std::string Shown(const char* field) {
        return form->Field(field)->text().toStdString();
    }
    std::string Reading(const LiveSample& s, const std::string& key) {
        for (const auto& [k, v] : s.readings) {
            if (k == key) {
                return v;
            }
        }
        return "(none)";
    }

    tb::test::TempDir dir;
    test::FakeClock clock;
    std::unique_ptr<TForm1> form;
};

TEST_P(WindowSample, TheFiguresAreTheWindows) {
    EXPECT_EQ(SampleWindow(*form).link, "none");
    Feed(1, "57");
    Feed(11, "800");
    Feed(2, "95");
    Feed(81, "60");
    Feed(82, "40");
    Feed(86, "2.5");
    Feed(131, "8.0", "Short,l/100km");
    Feed(134, "120", "Odo,km");
    for (const char* t : {"1", "2", "3"}) {
        clock.setNow(clock.NowMs() + 1000);
        Feed(134, t[0] == '3' ? "120.4" : "120.2", "Odo,km");
        Feed(87, t);
    }
    const LiveSample s = SampleWindow(*form);
    EXPECT_EQ(Reading(s, "speed_kmh"), "57");
    EXPECT_EQ(Reading(s, "engine_rpm"), "800");
    EXPECT_EQ(Reading(s, "engine_temp_c"), "95");
    EXPECT_EQ(Reading(s, "transmission_temp_c"), "60");
    EXPECT_EQ(Reading(s, "engine_load_pct"), "40");
    EXPECT_EQ(Reading(s, "fuel_rate_lh"), "2.5");
    EXPECT_EQ(Reading(s, "consumption_l_100km"), "8.0");
    EXPECT_EQ(Reading(s, "consumption_avg_l_100km"), Shown("Label50"));
    EXPECT_EQ(s.link, "up");
    EXPECT_EQ(s.tank, Shown("Label89"));
    EXPECT_EQ(s.range, Shown("Label34"));
    EXPECT_EQ(s.odometer, Shown("Label75"));
    EXPECT_EQ(s.trips.size(), GetParam().fourTrip ? 8u : 6u);
    EXPECT_EQ(s.trips.front().section, "TripA");
    EXPECT_EQ(s.trips.front().distance, Shown("Label26"));
    EXPECT_EQ(s.trips.front().fuel, Shown("Label27"));
    // The trip cycle ran: the store's 12.5 km and the drive's reading.
    EXPECT_EQ(s.trips.front().distance, "132.9");

    const QJsonObject live =
        QJsonDocument::fromJson(QByteArray::fromStdString(LivePayload(s))).object();
    EXPECT_EQ(live["engine_temp_c"].toDouble(), 95);
    EXPECT_EQ(live["tank_l"].toDouble(), QString::fromStdString(Shown("Label89")).toDouble());
    EXPECT_TRUE(live["trips"].toObject().contains("TripTank"));
    EXPECT_EQ(live["trips"].toObject().contains("TripD"), GetParam().fourTrip);

    for (int i = 0; i < 11; ++i) {
        form->Logic().Timer1Timer();
    }
    EXPECT_EQ(SampleWindow(*form).link, "lost");
}

INSTANTIATE_TEST_SUITE_P(Builds, WindowSample,
                         ::testing::Values(Build{"tripboard", true}, Build{"tripboard-ab", false}),
                         [](const auto& info) { return std::string(info.param.fourTrip ? "FourTrip" : "TwoTrip"); });

}  // namespace
}  // namespace tb::publish
