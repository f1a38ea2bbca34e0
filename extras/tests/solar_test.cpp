// SPDX-License-Identifier: GPL-3.0-or-later
// Sun times against published tables, and when the night palette is due.
#include <gtest/gtest.h>

#include <cmath>

#include "solar.h"

namespace tb::extras {
namespace {

// Local sunrise and sunset as almanacs give them (minutes after midnight).
TEST(SunTimes, MatchPublishedTimesWithinTwoMinutes) {
    // Latitude is positive north and longitude positive east, as Sydney's -33.8688 and 151.2093
    // show. The offset is in minutes ahead of UTC.
    const struct {
        const char* place;
        double lat, lon;
        int y, m, d, offset;
        int sunrise, sunset;
    } cases[] = {
        {"Moscow, midsummer", 55.7558, 37.6173, 2024, 6, 21, 180, 3 * 60 + 44, 21 * 60 + 18},
        {"Moscow, midwinter", 55.7558, 37.6173, 2024, 12, 21, 180, 8 * 60 + 59, 15 * 60 + 57},
        {"London, midsummer", 51.5074, -0.1278, 2024, 6, 21, 60, 4 * 60 + 43, 21 * 60 + 21},
        {"Sydney, midwinter", -33.8688, 151.2093, 2024, 6, 21, 600, 7 * 60 + 0, 16 * 60 + 54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const SunTimes t = SunTimesUtc(c.lat, c.lon, c.y, c.m, c.d);
        // An assertion, since the minutes below mean something only on a day when the sun both
        // rises and sets.
        ASSERT_EQ(t.kind, SunTimes::RisesAndSets);
        // The result is in UTC minutes and may fall outside the day: Sydney's 07:00 is 420, so
        // with offset 600 the sunrise must come back near -180, not wrapped to 1260.
        EXPECT_NEAR(t.sunrise + c.offset, c.sunrise, 2.0);
        EXPECT_NEAR(t.sunset + c.offset, c.sunset, 2.0);
    }
}

// The same June date must give day in the north and night in the south, which pins the sign of the
// latitude.
TEST(SunTimes, PolarDayAndNight) {
    EXPECT_EQ(SunTimesUtc(69.0, 33.1, 2024, 6, 21).kind, SunTimes::PolarDay);      // Murmansk
    EXPECT_EQ(SunTimesUtc(69.0, 33.1, 2024, 12, 21).kind, SunTimes::PolarNight);   // Murmansk
    EXPECT_EQ(SunTimesUtc(-78.0, 166.7, 2024, 6, 21).kind, SunTimes::PolarNight);  // Antarctica
}

TEST(NightPalette, IsDueByModeSunOrFixedHours) {
    Settings moscow;
    moscow.night = NightMode::Auto;
    moscow.latitude = 55.7558;
    moscow.longitude = 37.6173;
    // Auto with no place set, so the fixed hours decide. They are the defaults of Settings, and
    // the span crosses midnight.
    Settings fixed;  // 21:00 to 07:00
    fixed.night = NightMode::Auto;
    // Here the start, 60, is below the end, 300, so night lies between them and 23:00 is outside.
    Settings evening = fixed;  // a span within one day
    evening.nightStarts = 1 * 60;
    evening.nightEnds = 5 * 60;
    // The mode of off stays as constructed, so its midnight case also checks the default.
    Settings on, off;
    on.night = NightMode::On;
    Settings murmansk = moscow;
    murmansk.latitude = 69.0;
    auto at = [](int m, int d, int hh, int mm) {
        return LocalMoment{2024, m, d, hh * 60 + mm, 180};
    };
    // The sun cases sit a few minutes either side of the times above: 03:40 and 03:50 around
    // 03:44. The fixed ones show that the start minute is night and the end minute is not.
    const struct {
        const char* what;
        const Settings* s;
        LocalMoment now;
        bool night;
    } cases[] = {
        {"before the midsummer sunrise", &moscow, at(6, 21, 3, 40), true},
        {"after it", &moscow, at(6, 21, 3, 50), false},
        {"before the sunset", &moscow, at(6, 21, 21, 15), false},
        {"after it", &moscow, at(6, 21, 21, 25), true},
        {"winter afternoon", &moscow, at(12, 21, 16, 30), true},
        {"winter noon", &moscow, at(12, 21, 12, 0), false},
        {"polar day midnight", &murmansk, at(6, 21, 0, 30), false},
        {"polar night noon", &murmansk, at(12, 21, 12, 0), true},
        {"fixed: 20:59", &fixed, at(1, 1, 20, 59), false},
        {"fixed: 21:00", &fixed, at(1, 1, 21, 0), true},
        {"fixed: 06:59", &fixed, at(1, 1, 6, 59), true},
        {"fixed: 07:00", &fixed, at(1, 1, 7, 0), false},
        {"same-day span: 03:00", &evening, at(1, 1, 3, 0), true},
        {"same-day span: 23:00", &evening, at(1, 1, 23, 0), false},
        {"on at noon", &on, at(6, 21, 12, 0), true},
        {"off at midnight", &off, at(12, 21, 0, 0), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NightAt(*c.s, c.now), c.night) << c.what;
    }
}

}  // namespace
}  // namespace tb::extras
