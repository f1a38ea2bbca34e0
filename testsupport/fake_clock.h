// SPDX-License-Identifier: GPL-3.0-or-later
// A clock for tests: now (whole ms since 30.12.1899 00:00) and today are
// whatever the test says. set() keeps the two consistent; setNow() and
// setToday() move them apart when a test needs that.
#pragma once

#include <cstdint>

#include "clock.h"

namespace tb::test {

inline constexpr std::int64_t kMsPerDay = 86'400'000;

// Days from 30.12.1899 to the given civil date (proleptic Gregorian).
constexpr std::int64_t DaysSinceEpoch(CivilDate d) {
    const std::int64_t y = d.year - (d.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (d.month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;  // days since 1970-01-01, moved to 1899-12-30
}

constexpr std::int64_t DateTimeMs(CivilDate d, int hour = 0, int minute = 0, int second = 0,
                                  int ms = 0) {
    return DaysSinceEpoch(d) * kMsPerDay + ((hour * 60 + minute) * 60 + second) * 1000LL + ms;
}

class FakeClock : public Clock {
  public:
    FakeClock() { set({2024, 5, 17}, 12); }

    std::int64_t NowMs() override { return now; }
    CivilDate Today() override { return today; }

    void set(CivilDate date, int hour = 0, int minute = 0, int second = 0) {
        today = date;
        now = DateTimeMs(date, hour, minute, second);
    }
    void setNow(std::int64_t ms) { now = ms; }
    void setToday(CivilDate date) { today = date; }
    // Moves now only; today stays unless set.
    void advance(std::int64_t ms) { now += ms; }

    std::int64_t now = 0;
    CivilDate today;
};

}  // namespace tb::test
