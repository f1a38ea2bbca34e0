// SPDX-License-Identifier: GPL-3.0-or-later
#include "solar.h"

#include <cmath>
#include <numbers>

namespace tb::extras {

namespace {

// Works out when the sun rises and sets in minutes of the UTC day, and from that whether a local
// moment is night. NightAt settles the fixed modes first, falls back on the clock hours if either
// coordinate is unset, and otherwise compares the moment with SunTimesUtc's result moved to local
// time. Within makes both comparisons on a 24-hour circle, so spans across midnight need no
// special case in NightAt.
constexpr double kRad = std::numbers::pi / 180;

int DayOfYear(int year, int month, int day) {
    static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kBefore[(month - 1) % 12] + day + (leap && month > 2 ? 1 : 0);
}

bool Within(double m, double from, double to) {
    // [from, to) on a 24-hour circle.
    auto wrap = [](double x) { return std::fmod(std::fmod(x, 1440) + 1440, 1440); };
    // With 21:00 to 07:00, a = 1260 is above b = 420, so 1380 and 100 are inside and 420 is not.
    const double a = wrap(from), b = wrap(to), x = wrap(m);
    return a <= b ? (x >= a && x < b) : (x >= a || x < b);
}

}  // namespace

SunTimes SunTimesUtc(double latitude, double longitude, int year, int month, int day) {
    // Fractional year at local noon, in radians.
    const double g = 2 * std::numbers::pi / 365 * (DayOfYear(year, month, day) - 1);
    const double eqTime = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                    0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
    const double decl = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) -
                        0.006758 * std::cos(2 * g) + 0.000907 * std::sin(2 * g) -
                        0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
    const double lat = latitude * kRad;
    // 90.833°: the sun's upper limb at the horizon, with refraction.
    const double cosH =
        std::cos(90.833 * kRad) / (std::cos(lat) * std::cos(decl)) - std::tan(lat) * std::tan(decl);
    SunTimes t;
    // Beyond 1 or -1 acos has no answer: the sun stays below or above the horizon all day.
    if (cosH > 1) {
        t.kind = SunTimes::PolarNight;
        return t;
    }
    if (cosH < -1) {
        t.kind = SunTimes::PolarDay;
        return t;
    }
    const double h = std::acos(cosH) / kRad;
    // The earth turns one degree in 4 minutes: longitude 139, h 90 and eqTime 0 give 720 - 916 =
    // -196.
    t.sunrise = 720 - 4 * (longitude + h) - eqTime;
    t.sunset = 720 - 4 * (longitude - h) - eqTime;
    return t;
}

bool NightAt(const Settings& s, const LocalMoment& now) {
    switch (s.night) {
        case NightMode::Off:
            return false;
        case NightMode::On:
            return true;
        case NightMode::Auto:
            break;
    }
    if (!s.latitude || !s.longitude) {
        return s.nightStarts != s.nightEnds && Within(now.minutes, s.nightStarts, s.nightEnds);
    }
    const SunTimes sun = SunTimesUtc(*s.latitude, *s.longitude, now.year, now.month, now.day);
    if (sun.kind != SunTimes::RisesAndSets) {
        return sun.kind == SunTimes::PolarNight;
    }
    // At an offset of 540 that -196 becomes 344, or 05:44. The minute of sunrise is already day,
    // that of sunset already night.
    return !Within(now.minutes, sun.sunrise + now.utcOffsetMinutes,
                   sun.sunset + now.utcOffsetMinutes);
}

}  // namespace tb::extras
