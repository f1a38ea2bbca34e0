// SPDX-License-Identifier: GPL-3.0-or-later
// The night palette: a dark window, dark bevels and backgrounds, bars, bar
// frames, chart areas and lines that stand out from their backgrounds at
// 3 : 1 or better, and dimmed text that still reads at 4.5 : 1 or better; and
// the colours the extras add in either palette (greyed live figures, the
// alarm mark).
#pragma once

#include <QColor>
#include <QPalette>

namespace tb::extras {

// The window's palette after dark (every role, every group).
QPalette NightWindowPalette();
// What the logic paints with (a bar, a chart's background, a chart's area)
// at night; the day window colour becomes the night one.
QColor NightFill(const QColor& day, const QColor& dayWindow);
// A text colour of its own (the red "od") at night.
QColor NightText(const QColor& day);
// Greyed live figures while the link is lost.
QColor StaleText(bool night);
// The frame around a field in alarm, and the tint behind it.
QColor MarkColor(bool night);
QColor MarkTint(bool night);
// A bar's sunken frame at night: its lit and its shaded edges.
QColor NightBarFrame(bool light);
// Relative luminance and the contrast ratio of two colours, as the
// accessibility guidelines define them.
double Luminance(const QColor& c);
double Contrast(const QColor& a, const QColor& b);
// The chart's text and lines at night.
QColor NightChartText();
QColor NightChartLines();

}  // namespace tb::extras
