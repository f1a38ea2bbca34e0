// SPDX-License-Identifier: GPL-3.0-or-later
// The text fields of each build that show live readings (the dispatch's
// figures and the average short-term consumption), as against the stored
// accumulators, the tank level, the captions and the link status.
#pragma once

#include <string>
#include <vector>

namespace tb::extras {

const std::vector<std::string>& FourTripLiveFields();
const std::vector<std::string>& TwoTripLiveFields();

}  // namespace tb::extras
