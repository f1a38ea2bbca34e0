// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock.h"

#include <chrono>
#include <ctime>

namespace tb {

namespace {

// 01.01.1970 is day 25569 of the date-time epoch 30.12.1899.
constexpr std::int64_t kUnixEpochDays = 25569;
constexpr std::int64_t kMsPerDay = 86'400'000;

std::tm LocalTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

}  // namespace

std::int64_t SystemClock::NowMs() {
    const auto sinceUnix = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    // Floor division, so an instant before 1970 still finds its own second.
    std::int64_t seconds = sinceUnix / 1000;
    // Division truncates towards zero: -1 ms gives second 0 with remainder -1, and this step makes
    // it second -1.
    if (sinceUnix % 1000 < 0)
        --seconds;
    const std::tm local = LocalTime(static_cast<std::time_t>(seconds));
    // The offset is the one in force at that instant, daylight saving included, so each call looks
    // it up anew.
    return sinceUnix + static_cast<std::int64_t>(local.tm_gmtoff) * 1000 +
           kUnixEpochDays * kMsPerDay;
}

CivilDate SystemClock::Today() {
    const std::tm local = LocalTime(std::time(nullptr));
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace tb
