// SPDX-License-Identifier: GPL-3.0-or-later
// What the window shows, taken on the window's thread at each live interval
// and handed to the client as texts: the reading's text exactly as the
// field holds it, so a message can be held against the window.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tb::publish {

struct TripFigures {
    std::string section;  // "TripA", "TripDay", ... as the store names it
    std::string distance;
    std::string fuel;
    std::string consumption;
};

struct LiveSample {
    std::string at;  // local time, "2024-06-01T12:00:05"
    // The live readings by the name they are published under ("speed_kmh").
    std::vector<std::pair<std::string, std::string>> readings;
    std::string link;  // "up", "lost", or "none" before the link said either
    std::vector<TripFigures> trips;
    // Shown by the trip cycle, published as retained state too.
    std::string tank;
    std::string range;
    std::string odometer;
};

}  // namespace tb::publish
