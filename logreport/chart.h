// SPDX-License-Identifier: GPL-3.0-or-later
// tripboard-log's bar charts: consumption per period above, distance below.
// One bar per period, each under its own label: the rows of one day or month
// (two closings after the clock was set back) are added up, the refuels of
// one day stand side by side; past kMaxBars periods the days are drawn as
// weeks, then months, quarters and years, which the title says. Value labels
// stand above their bars in dark text, turned upright when they are wider
// than a bar, and are left out (said under the title) when even that does
// not fit. The layout is plain shapes, drawn as SVG text here and as a PNG
// with QPainter (chart_png.cpp); its cost is that of the rows once and of
// at most kMaxBars bars.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report.h"

namespace tb::logreport {

inline constexpr std::size_t kMaxBars = 60;

enum class Unit { Day, Week, Month, Quarter, Year };

struct Bar {
    std::optional<double> consumption;  // l/100 km; none without distance
    double distance = 0;                // km
};

struct Period {
    std::string label;      // "2024-05-31", "2024-W22", "2024-05", "2024-Q2", "2024"
    std::vector<Bar> bars;  // more than one: refuels of one day, side by side
    std::size_t rows = 0;   // the logbook rows in it
};

struct ChartData {
    Kind kind = Kind::Days;
    Unit unit = Unit::Day;
    std::vector<Period> periods;  // at most kMaxBars bars in all
    std::size_t rows = 0;         // rows drawn
    std::size_t unplaced = 0;     // rows without a readable date, left out
    std::size_t finest = 0;       // periods of the finest unit (days, or months) with rows
    std::size_t summed = 0;       // of them, those with more than one row, added up
};

// The chart of the rows of one kind (days, months or tanks).
ChartData BuildChart(Kind kind, const Selection& rows);

// What a chart is made of, in pixels from the top left.
struct Shape {
    enum class Type { Rect, Line, Text } type = Type::Rect;
    double x = 0, y = 0, w = 0, h = 0;  // Rect; Line: from (x, y) to (x + w, y + h)
    std::uint32_t colour = 0;           // 0xRRGGBB
    // Text: at (x, y) on its baseline, anchored by its start, middle or end,
    // upright (turned a quarter left, reading upwards) when vertical.
    std::string text;
    double size = 12;  // font size, px
    enum class Anchor { Start, Middle, End } anchor = Anchor::Start;
    bool vertical = false;
    bool bold = false;
};

struct Picture {
    double width = 0, height = 0;
    std::string title;  // of the whole, for a reader of the page
    std::vector<Shape> shapes;
};

// Both panels of the chart, width × height px.
Picture LayOut(const ChartData& chart, double width = 1024, double height = 600);

// The picture as an SVG element; for a page, without a fixed size (it
// scales to its box) and without the XML prologue.
std::string SvgOf(const Picture& picture, bool forPage);

// The picture as a PNG file's bytes (needs a QGuiApplication).
std::string PngOf(const Picture& picture);

// The text with &, <, > and " written as SVG and HTML read them back.
std::string MarkupEscaped(const std::string& text);

// A text's width in px as the layout reckons it: at most what DejaVu Sans
// gives, so a text that the layout finds fitting fits.
double TextWidth(const std::string& text, double size);

}  // namespace tb::logreport
