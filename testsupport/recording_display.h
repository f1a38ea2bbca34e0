// SPDX-License-Identifier: GPL-3.0-or-later
// A display that keeps the current state of every field the logic touches,
// plus a log of the calls in order, for tests. Texts are kept as the logic
// sent them (Windows-1251); text() gives them as UTF-8 for readable asserts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "display_fields.h"

namespace tb::test {

struct SeriesPoint {
    double x = 0;
    double y = 0;
    std::uint32_t color = 0;
    friend bool operator==(const SeriesPoint&, const SeriesPoint&) = default;
};

class RecordingDisplay : public DisplayFields {
  public:
    RecordingDisplay();

    void SetText(std::string_view field, std::string_view text) override;
    void SetBarPosition(std::string_view bar, std::int32_t position) override;
    void SetBarColor(std::string_view bar, std::uint32_t color) override;
    void SetVisible(std::string_view field, bool visible) override;
    void ClearSeries(std::string_view series) override;
    void AddSeriesPoint(std::string_view series, double x, double y, std::uint32_t color) override;
    void SetChartColor(std::string_view chart, std::uint32_t color) override;
    std::uint32_t WindowColor() override { return windowColor; }
    void MoveWindow(int left, int top) override;
    void SetWindowSize(int width, int height) override;
    std::uint32_t WindowHandle() override { return windowHandle; }

    // Readers. A field never written reads as "" (text), 0 (bar, colour),
    // no points; visibility defaults to shown, except Label35, which the
    // window starts with hidden.
    std::string text(std::string_view field) const;     // UTF-8
    std::string rawText(std::string_view field) const;  // Windows-1251
    bool hasText(std::string_view field) const;
    std::int32_t bar(std::string_view bar) const;  // position as requested, unclamped
    bool hasBar(std::string_view bar) const;
    std::uint32_t barColor(std::string_view bar) const;
    bool hasBarColor(std::string_view bar) const;
    bool visible(std::string_view field) const;
    const std::vector<SeriesPoint>& series(std::string_view series) const;
    std::uint32_t chartColor(std::string_view chart) const;

    // Seeds a field's text as a layout would (UTF-8), without logging it.
    void seedText(std::string_view field, std::string_view utf8);

    // Configurable answers of the window.
    std::uint32_t windowColor = 0x00F0F0F0;
    std::uint32_t windowHandle = 4242;

    // Window place and size as last set; -1 until set.
    int left = -1, top = -1, width = -1, height = -1;
    int moves = 0;

    // Every call in order, as readable UTF-8 lines: "text Label23=Есть коннект",
    // "bar ProgressBar1=30", "color ProgressBar1=0x000000FF", "visible Label35=1",
    // "clear Series1", "point Series1 1,2.5,0x00FF0000", "chart Chart1=0x00D8E9EC",
    // "move 0,0", "size 1024,600".
    std::vector<std::string> log;
    // The log lines that start with prefix (e.g. "text Label2").
    std::vector<std::string> logOf(std::string_view prefix) const;

  private:
    std::map<std::string, std::string, std::less<>> texts_;
    std::map<std::string, std::int32_t, std::less<>> bars_;
    std::map<std::string, std::uint32_t, std::less<>> barColors_;
    std::map<std::string, bool, std::less<>> visible_;
    std::map<std::string, std::vector<SeriesPoint>, std::less<>> series_;
    std::map<std::string, std::uint32_t, std::less<>> chartColors_;
};

// "0x000000FF": how colours appear in the log.
std::string ColorText(std::uint32_t color);

}  // namespace tb::test
