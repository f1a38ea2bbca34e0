// SPDX-License-Identifier: GPL-3.0-or-later
// The two builds a logbook test runs both of, with the name each writes.
#pragma once

#include "board.h"
#include "two_trip.h"

namespace tb::test {

struct Build {
    const char* program;
    BoardVariant (*variant)();
};
inline const Build kBuilds[] = {{"tripboard", &BoardVariant::FourTrip},
                                {"tripboard-ab", &TwoTripVariant}};

}  // namespace tb::test
