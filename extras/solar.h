// SPDX-License-Identifier: GPL-3.0-or-later
// Sunrise and sunset for a place and a date, from NOAA's general solar
// position formulas (about a minute of accuracy away from the poles), and the
// rule that says whether the night palette is due.
#pragma once

#include <optional>

#include "settings.h"

namespace tb::extras {

struct SunTimes {
    enum Kind { RisesAndSets, PolarDay, PolarNight } kind = RisesAndSets;
    // Minutes after 00:00 UTC of the date; may fall outside 0..1440.
    double sunrise = 0;
    double sunset = 0;
};

SunTimes SunTimesUtc(double latitude, double longitude, int year, int month, int day);

// A local moment: the civil date and minutes after local midnight, and the
// local offset from UTC in minutes.
struct LocalMoment {
    int year = 0, month = 0, day = 0;
    int minutes = 0;
    int utcOffsetMinutes = 0;
};

// night = on: always; off: never; auto: between sunset and sunrise when a
// position is set, else from nightStarts to nightEnds (across midnight when
// the start is the later hour).
bool NightAt(const Settings& settings, const LocalMoment& now);

}  // namespace tb::extras
