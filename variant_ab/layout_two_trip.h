// SPDX-License-Identifier: GPL-3.0-or-later
// The two-trip build's window: the four-trip table with the rows that differ
// changed and the controls it does not have (trips C and D, the speed and
// engine-speed gauges) removed.
#pragma once

#include "layout.h"

namespace tb {

LayoutTable TwoTripLayout();

}  // namespace tb
