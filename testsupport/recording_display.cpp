// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording_display.h"

#include <charconv>
#include <cstdio>

#include "cp1251.h"

namespace tb::test {

namespace {

// Keeps what the logic shows in one map per kind of property and writes a line to the log for each
// call that changes the display. The setters store first and log second; the readers look the
// field up through ValueOr or find and so create no entry for an unknown name. Texts stay in
// Windows-1251 in the map and are converted on the way to the log and to text(). Numbers in the
// log take the shortest form that reads back as the same double, so 2.5 gives "2.5" and 1.0 gives
// "1".
std::string NumberText(double x) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

template <class Map>
auto ValueOr(const Map& map, std::string_view key, typename Map::mapped_type fallback) {
    // The maps are declared with std::less<>, which lets find take a string_view without building
    // a string.
    const auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

}  // namespace

std::string ColorText(std::uint32_t color) {
    char buf[16];
    // Eight digits padded with zeros: 255 gives "0x000000FF".
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(color));
    return buf;
}

RecordingDisplay::RecordingDisplay() {
    // Written to the map directly, so a new display starts with an empty log.
    visible_["Label35"] = false;
}

void RecordingDisplay::SetText(std::string_view field, std::string_view text) {
    texts_[std::string(field)] = std::string(text);
    log.push_back("text " + std::string(field) + "=" + Cp1251ToUtf8(text));
}

void RecordingDisplay::SetBarPosition(std::string_view bar, std::int32_t position) {
    bars_[std::string(bar)] = position;
    log.push_back("bar " + std::string(bar) + "=" + std::to_string(position));
}

void RecordingDisplay::SetBarColor(std::string_view bar, std::uint32_t color) {
    barColors_[std::string(bar)] = color;
    log.push_back("color " + std::string(bar) + "=" + ColorText(color));
}

void RecordingDisplay::SetVisible(std::string_view field, bool visible) {
    visible_[std::string(field)] = visible;
    log.push_back("visible " + std::string(field) + "=" + (visible ? "1" : "0"));
}

void RecordingDisplay::ClearSeries(std::string_view series) {
    // A series not seen before is created empty here, so clearing it first is fine.
    series_[std::string(series)].clear();
    log.push_back("clear " + std::string(series));
}

void RecordingDisplay::AddSeriesPoint(std::string_view series, double x, double y,
                                      std::uint32_t color) {
    series_[std::string(series)].push_back({x, y, color});
    log.push_back("point " + std::string(series) + " " + NumberText(x) + "," + NumberText(y) + "," +
                  ColorText(color));
}

void RecordingDisplay::SetChartColor(std::string_view chart, std::uint32_t color) {
    chartColors_[std::string(chart)] = color;
    log.push_back("chart " + std::string(chart) + "=" + ColorText(color));
}

void RecordingDisplay::MoveWindow(int l, int t) {
    left = l;
    top = t;
    ++moves;
    log.push_back("move " + std::to_string(l) + "," + std::to_string(t));
}

void RecordingDisplay::SetWindowSize(int w, int h) {
    width = w;
    height = h;
    log.push_back("size " + std::to_string(w) + "," + std::to_string(h));
}

std::string RecordingDisplay::text(std::string_view field) const {
    return Cp1251ToUtf8(rawText(field));
}

std::string RecordingDisplay::rawText(std::string_view field) const {
    return ValueOr(texts_, field, std::string());
}

bool RecordingDisplay::hasText(std::string_view field) const {
    // Tells a field set to an empty text from one not written at all, which text() cannot. A
    // seeded text counts as written.
    return texts_.find(field) != texts_.end();
}

std::int32_t RecordingDisplay::bar(std::string_view b) const {
    return ValueOr(bars_, b, 0);
}

bool RecordingDisplay::hasBar(std::string_view b) const {
    return bars_.find(b) != bars_.end();
}

std::uint32_t RecordingDisplay::barColor(std::string_view b) const {
    return ValueOr(barColors_, b, 0u);
}

bool RecordingDisplay::hasBarColor(std::string_view b) const {
    return barColors_.find(b) != barColors_.end();
}

bool RecordingDisplay::visible(std::string_view field) const {
    return ValueOr(visible_, field, true);
}

const std::vector<SeriesPoint>& RecordingDisplay::series(std::string_view s) const {
    // The method returns a reference, so an unknown series needs an empty vector that outlives the
    // call.
    static const std::vector<SeriesPoint> none;
    const auto it = series_.find(s);
    return it == series_.end() ? none : it->second;
}

std::uint32_t RecordingDisplay::chartColor(std::string_view chart) const {
    return ValueOr(chartColors_, chart, 0u);
}

void RecordingDisplay::seedText(std::string_view field, std::string_view utf8) {
    texts_[std::string(field)] = Utf8ToCp1251(utf8);
}

std::vector<std::string> RecordingDisplay::logOf(std::string_view prefix) const {
    std::vector<std::string> lines;
    for (const auto& line : log) {
        // substr stops at the end of a line shorter than the prefix, so such a line does not
        // match. An empty prefix takes the whole log.
        if (std::string_view(line).substr(0, prefix.size()) == prefix)
            lines.push_back(line);
    }
    return lines;
}

}  // namespace tb::test
