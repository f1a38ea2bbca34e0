// SPDX-License-Identifier: GPL-3.0-or-later
// The topics and the messages published: the live readings, the retained
// state, one message per logbook row and Home Assistant's discovery
// configurations. docs/publish.md shows each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "live_sample.h"
#include "logbook_row.h"
#include "publish_settings.h"

namespace tb::publish {

// Every topic under the target's first levels.
struct Topics {
    std::string base;  // "tripboard/carpc-tripboard"
    std::string Status() const { return base + "/status"; }  // "online" | "offline", retained
    std::string Live() const { return base + "/live"; }
    std::string State() const { return base + "/state"; }          // retained
    std::string LastTrip() const { return base + "/last_trip"; }   // retained
    // "<base>/logbook/day", ".../month", ".../refuel", ".../trip".
    std::string Logbook(std::string_view event) const;
};

inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";

std::string LivePayload(const LiveSample& sample);
// The tank level, range and odometer; the same figures make the same bytes,
// so a state that has not changed need not be sent again.
std::string StatePayload(const LiveSample& sample);
// A logbook row: its columns by their names, the figures as numbers (null
// when empty), and its place among the logbook's rows (1 the first), by
// which a receiver knows a row it has had.
std::string RowPayload(const logbook::LogRow& row, std::size_t ordinal);

struct Message {
    std::string topic;
    std::string payload;
};

// The retained configurations under homeassistant/sensor/<node>/<id>/config,
// one per published figure. model: the program; version: its version.
std::vector<Message> DiscoveryMessages(const Target& target, std::string_view model,
                                       std::string_view version);

// The client id as a discovery node id: bytes other than letters, digits,
// '_' and '-' become '_'.
std::string NodeId(std::string_view clientId);

}  // namespace tb::publish
