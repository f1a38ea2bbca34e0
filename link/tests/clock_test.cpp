// SPDX-License-Identifier: GPL-3.0-or-later
// The system clock counts local time from 30.12.1899, and the test clock's
// date arithmetic agrees with it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "clock.h"
#include "fake_clock.h"

namespace tb::test {
namespace {

// Sets the process's time zone for one scope and puts the former one back on leaving it, so that
// one test's zone does not reach the next.
class TimeZone {
  public:
    explicit TimeZone(const char* tz) {
        // Copied into a string because setenv may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ value.
        tzset();
    }
    ~TimeZone() {
        // An unset TZ is restored as unset, which is different from an empty one.
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> old_;
};

std::int64_t UnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(Clock, EpochDaysMatchTheDateTimeCount) {
    EXPECT_EQ(DaysSinceEpoch({1899, 12, 30}), 0);
    // Two days of 1899, 31 of January and 28 of February make 61: 1900 is no leap year.
    EXPECT_EQ(DaysSinceEpoch({1900, 3, 1}), 61);
    EXPECT_EQ(DaysSinceEpoch({1970, 1, 1}), 25569);
    EXPECT_EQ(DaysSinceEpoch({2000, 2, 29}), 36585);
    EXPECT_EQ(DateTimeMs({2000, 1, 1}, 6), 36526 * kMsPerDay + 6 * 3'600'000);
}

TEST(Clock, NowCountsLocalTimeEastOfGreenwich) {
    const TimeZone tz("XYZ-3");  // three hours ahead of UTC
    SystemClock clock;
    // Reading the Unix time on both sides of the call brackets the result, so the check needs no
    // tolerance however slow the machine is.
    const std::int64_t before = UnixMs();
    const std::int64_t now = clock.NowMs();
    const std::int64_t after = UnixMs();
    // 25569 days lie between 30.12.1899 and 1.1.1970; the zone's three hours come on top.
    const std::int64_t shift = 25569 * kMsPerDay + 3 * 3'600'000;
    EXPECT_GE(now, before + shift);
    EXPECT_LE(now, after + shift);
}

TEST(Clock, NowCountsLocalTimeWestOfGreenwich) {
    // POSIX zone strings count hours west of Greenwich as positive, so "+5" is five hours behind
    // UTC and the shift below subtracts them.
    const TimeZone tz("XYZ+5");
    SystemClock clock;
    const std::int64_t before = UnixMs();
    const std::int64_t now = clock.NowMs();
    const std::int64_t after = UnixMs();
    const std::int64_t shift = 25569 * kMsPerDay - 5 * 3'600'000;
    EXPECT_GE(now, before + shift);
    EXPECT_LE(now, after + shift);
}

TEST(Clock, TodayIsTheLocalDateOfNow) {
    const TimeZone tz("XYZ-14");  // far enough east that the local date often differs
    SystemClock clock;
    // Read before NowMs on purpose: if midnight falls in between, the date can only be one day
    // behind `day`, which is the second case accepted below.
    const CivilDate today = clock.Today();
    const std::int64_t now = clock.NowMs();
    // Midnight may fall between the two calls.
    const std::int64_t day = now / kMsPerDay;
    EXPECT_TRUE(DaysSinceEpoch(today) == day || DaysSinceEpoch(today) + 1 == day)
        << today.year << "-" << today.month << "-" << today.day;
}

}  // namespace
}  // namespace tb::test
