// SPDX-License-Identifier: GPL-3.0-or-later
// The two-trip board on a real store in a temporary directory, with the
// four-trip board's fixture pieces (recording link, display and report).
#pragma once

#include <gtest/gtest.h>

#include "board_fixture.h"
#include "two_trip.h"

namespace tb::test {

inline constexpr std::string_view kSixAccumulators[] = {"TripTotal", "TripA",     "TripB",
                                                        "TripDay",   "TripMonth", "TripTank"};

class TwoTripTest : public BoardFixture {
  protected:
    TwoTripTest() : BoardFixture(TwoTripVariant()) {}
};

}  // namespace tb::test
