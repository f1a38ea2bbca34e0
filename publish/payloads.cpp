// SPDX-License-Identifier: GPL-3.0-or-later
#include "payloads.h"

#include <cctype>

#include "json.h"

namespace tb::publish {

namespace {

// Where a sensor's state comes from.
enum class Source { Live, State, LastTrip };

// Turns samples, logbook rows and settings into the topics and JSON texts that are published.
// LivePayload, StatePayload and RowPayload each build one message; DiscoveryMessages walks the
// sensor table and tells Home Assistant where each figure is found in the messages. The two sides
// are tied only by the topic and the JSON key, so a key renamed in a payload must be renamed in
// the table too. Figures pass through JsonObject::Number, so a missing one becomes null.
struct Sensor {
    const char* id;    // the object id, after the node's: "speed"
    const char* name;  // as Home Assistant shows it
    Source source;
    const char* key;            // the JSON key of the state message
    const char* unit;           // nullptr: none
    const char* deviceClass;    // nullptr: none
    const char* stateClass;     // nullptr: none
};

// tank_l, range_km and odometer_km must match the keys StatePayload writes; the live keys must
// match the names in LiveSample::readings, apart from link, which LivePayload adds itself.
constexpr Sensor kSensors[] = {
    {"speed", "Speed", Source::Live, "speed_kmh", "km/h", "speed", "measurement"},
    {"engine_rpm", "Engine speed", Source::Live, "engine_rpm", "rpm", nullptr, "measurement"},
    {"engine_temperature", "Engine temperature", Source::Live, "engine_temp_c", "°C",
     "temperature", "measurement"},
    {"transmission_temperature", "Transmission temperature", Source::Live,
     "transmission_temp_c", "°C", "temperature", "measurement"},
    {"engine_load", "Engine load", Source::Live, "engine_load_pct", "%", nullptr, "measurement"},
    {"fuel_rate", "Fuel rate", Source::Live, "fuel_rate_lh", "L/h", nullptr, "measurement"},
    {"consumption", "Consumption", Source::Live, "consumption_l_100km", "L/100km", nullptr,
     "measurement"},
    {"consumption_average", "Average consumption", Source::Live, "consumption_avg_l_100km",
     "L/100km", nullptr, "measurement"},
    {"link", "Link", Source::Live, "link", nullptr, nullptr, nullptr},
    {"tank_level", "Tank level", Source::State, "tank_l", "L", "volume_storage", "measurement"},
    {"range", "Range", Source::State, "range_km", "km", "distance", "measurement"},
    {"odometer", "Odometer", Source::State, "odometer_km", "km", "distance", "total_increasing"},
    {"last_trip_distance", "Last trip distance", Source::LastTrip, "distance_km", "km",
     "distance", "measurement"},
    {"last_trip_fuel", "Last trip fuel", Source::LastTrip, "fuel_l", "L", nullptr,
     "measurement"},
    {"last_trip_consumption", "Last trip consumption", Source::LastTrip, "consumption_l_100km",
     "L/100km", nullptr, "measurement"},
};

// The logbook's columns that hold figures.
bool FigureColumn(std::string_view column) {
    // consumption_l_100km ends in neither suffix, as no underscore stands right before its km, so
    // it is named outright. entered_l does end in _l although it may hold a word, so RowPayload
    // must test for it first.
    return column.ends_with("_km") || column.ends_with("_l") || column == "engine_time" ||
           column == "consumption_l_100km";
}

// "TripA" -> {"distance_km":..,"fuel_l":..,"consumption_l_100km":..}
std::string TripsJson(const std::vector<TripFigures>& trips) {
    JsonObject all;
    for (const TripFigures& t : trips) {
        // Json puts the inner object in as it is; Text would turn it into a quoted string.
        all.Json(t.section, JsonObject()
                                .Number("distance_km", t.distance)
                                .Number("fuel_l", t.fuel)
                                .Number("consumption_l_100km", t.consumption)
                                .Done());
    }
    return all.Done();
}

}  // namespace

std::string Topics::Logbook(std::string_view event) const {
    // Only the logbook's own words stand in a topic.
    for (char c : event) {
        // One byte that is no lower-case letter sends the whole event to other: "trip" gives
        // base/logbook/trip, while "a/b" cannot add a topic level. An empty event passes the loop
        // and is caught below.
        if (!std::islower(static_cast<unsigned char>(c))) {
            return base + "/logbook/other";
        }
    }
    return base + "/logbook/" + std::string(event.empty() ? "other" : event);
}

std::string LivePayload(const LiveSample& s) {
    JsonObject o;
    o.Text("at", s.at);
    for (const auto& [key, text] : s.readings) {
        o.Number(key, text);
    }
    o.Number("tank_l", s.tank).Number("range_km", s.range).Text("link", s.link);
    o.Json("trips", TripsJson(s.trips));
    return o.Done();
}

std::string StatePayload(const LiveSample& s) {
    // No time goes in, since a changing time would make two messages with the same figures differ.
    return JsonObject()
        .Number("tank_l", s.tank)
        .Number("range_km", s.range)
        .Number("odometer_km", s.odometer)
        .Done();
}

std::string RowPayload(const logbook::LogRow& row, std::size_t ordinal) {
    JsonObject o;
    const std::vector<std::string> fields = row.Fields();
    // Fields and columns are paired by position, so their order must agree; the loop stops at the
    // shorter of the two.
    for (std::size_t i = 0; i < logbook::kColumns.size() && i < fields.size(); ++i) {
        const std::string_view column = logbook::kColumns[i];
        if (column == "entered_l") {
            // Litres, or "full" for "Полный бак": a text then; empty without a refuel.
            if (NumberText(fields[i])) {
                o.Number(column, fields[i]);
            } else if (fields[i].empty()) {
                o.Json(column, "null");
            } else {
                o.Text(column, fields[i]);
            }
        } else if (FigureColumn(column)) {
            o.Number(column, fields[i]);
        } else {
            o.Text(column, fields[i]);
        }
    }
    o.Integer("row", static_cast<std::int64_t>(ordinal));
    return o.Done();
}

std::string NodeId(std::string_view clientId) {
    std::string out;
    for (char c : clientId) {
        // Works byte by byte, so a letter of two UTF-8 bytes becomes two underscores; "car.1"
        // becomes "car_1".
        out += std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ? c : '_';
    }
    return out;
}

std::vector<Message> DiscoveryMessages(const Target& target, std::string_view model,
                                       std::string_view version) {
    const Topics topics{target.topic};
    const std::string node = NodeId(target.clientId);
    // Built once and repeated in each configuration: the shared identifiers let Home Assistant
    // group the sensors under one device.
    const std::string device = JsonObject()
                                   .Json("identifiers", "[" + JsonString("tripboard_" + node) + "]")
                                   .Text("name", target.clientId)
                                   .Text("manufacturer", "tripboard")
                                   .Text("model", model)
                                   .Text("sw_version", version)
                                   .Done();
    std::vector<Message> out;
    for (const Sensor& s : kSensors) {
        if (s.source == Source::Live && target.liveInterval == 0) {
            continue;  // no live messages: no sensor that waits for them
        }
        JsonObject o;
        // For node "car" and the first table row, both ids are "car_speed" and the template is "{{
        // value_json.speed_kmh }}", which picks the figure out of the live message.
        o.Text("name", s.name)
            .Text("unique_id", node + "_" + s.id)
            .Text("object_id", node + "_" + s.id)
            .Text("state_topic", s.source == Source::Live    ? topics.Live()
                                 : s.source == Source::State ? topics.State()
                                                             : topics.LastTrip())
            .Text("value_template", std::string("{{ value_json.") + s.key + " }}")
            .Text("availability_topic", topics.Status())
            .Text("payload_available", kOnline)
            .Text("payload_not_available", kOffline);
        // Members without a value are left out altogether rather than written as null.
        if (s.unit) {
            o.Text("unit_of_measurement", s.unit);
        }
        if (s.deviceClass) {
            o.Text("device_class", s.deviceClass);
        }
        if (s.stateClass) {
            o.Text("state_class", s.stateClass);
        }
        // Only live sensors expire; with an interval of 5 seconds that is after 20. The interval
        // is not zero here, as that case was skipped at the top of the loop.
        if (s.source == Source::Live) {
            // A reading not renewed for four intervals is shown as unknown.
            o.Integer("expire_after", 4 * target.liveInterval);
        }
        o.Json("device", device);
        out.push_back({"homeassistant/sensor/" + node + "/" + s.id + "/config", o.Done()});
    }
    return out;
}

}  // namespace tb::publish
