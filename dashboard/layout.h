// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as data: one row per control (name, kind, place, size, font,
// alignment, initial content and flags), the buttons' tab order, the focused
// button and the window's own properties. A build takes a table, copies and
// changes rows, and the window is built from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

enum class ControlKind { Text, Bar, BevelBox, BevelFrame, Chart, Button };
enum class Align { Left, Right };
enum class Orientation { Horizontal, Vertical };

// Font faces as the window names them; the program maps them to installed ones.
inline constexpr const char* kLedFace = "LED BOARD REVERSED";
inline constexpr const char* kNarrowFace = "Arial Narrow";
inline constexpr const char* kSansFace = "MS Sans Serif";

struct ControlRow {
    std::string name;
    ControlKind kind = ControlKind::Text;
    int left = 0, top = 0;
    // Design size; text fields size themselves to their text, so 0 × 0 there
    // only means that no design size is given.
    int width = 0, height = 0;
    // Empty face: the window's default font.
    std::string face;
    int pixelHeight = 0;
    Align align = Align::Left;
    std::string text;                    // UTF-8; a chart's title
    std::optional<std::uint32_t> color;  // 0x00BBGGRR: a text's colour, a chart's background
    bool hidden = false;
    bool strikeOut = false;
    bool transparent = false;  // always transparent, whatever the window's style

    // Bars.
    Orientation orientation = Orientation::Horizontal;
    bool smooth = false;
    int minimum = 0, maximum = 100, position = 0;

    // Charts.
    std::string series;
    std::uint32_t seriesColor = 0;
    bool mouseZoom = false;  // the chart component's default drag zoom and scroll
    bool walls = false;      // 3-D walls drawn around the plot area
    int labelSeparationPercent = 10;
};

struct LayoutTable {
    std::string caption;  // UTF-8
    int width = 1024, height = 600;
    // FormCreate sets the designed size again at start-up.
    bool resizeAtStartup = true;
    // Themed controls draw text fields transparent; classic ones fill their box.
    bool visualStyles = true;
    std::string defaultFace = kSansFace;
    int defaultPixelHeight = 11;
    std::vector<ControlRow> controls;
    std::vector<std::string> tabOrder;  // buttons
    std::string focused;                // the button that has the focus at activation

    ControlRow* Find(std::string_view name);
    const ControlRow* Find(std::string_view name) const;
    // Removes the control and its place in the tab order.
    void Remove(std::string_view name);
};

// The four-trip build's window.
LayoutTable FourTripLayout();

}  // namespace tb
