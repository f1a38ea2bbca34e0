// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_fields.h"

namespace tb::extras {

const std::vector<std::string>& FourTripLiveFields() {
    static const std::vector<std::string> fields = {
        "Label41",  "Label42",  "Label43",  // temperatures and load
        "Label25",  "Label35",  "Label47",  // selector, "od", parameter 83
        "Label31",  "Label30",  "Label32",  // fuel used, while standing, cost
        "Label24",  "Label48",  "Label50",  // rate, short-term, its average
        "Label102", "Label103",             // speed, engine speed
        "Label1",   "Label20",              // parameter 80, the trouble-code line
    };
    return fields;
}

// No speed gauges; Label49 is the server's average consumption here, where
// the four-trip window has trip C's.
const std::vector<std::string>& TwoTripLiveFields() {
    static const std::vector<std::string> fields = {
        "Label41", "Label42", "Label43", "Label25", "Label35", "Label47", "Label31", "Label30",
        "Label32", "Label24", "Label48", "Label50", "Label49", "Label1",  "Label20",
    };
    return fields;
}

}  // namespace tb::extras
