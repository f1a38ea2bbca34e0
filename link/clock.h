// SPDX-License-Identifier: GPL-3.0-or-later
// The clock seam: now as a date-time and today's date, local time.
#pragma once

#include <cstdint>

namespace tb {

struct CivilDate {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Whole milliseconds since the date-time epoch, 30.12.1899 00:00 local
    // time; intervals are differences of these, so no millisecond is lost to
    // floating point.
    virtual std::int64_t NowMs() = 0;
    virtual CivilDate Today() = 0;
};

class SystemClock : public Clock {
public:
    std::int64_t NowMs() override;
    CivilDate Today() override;
};

}  // namespace tb
