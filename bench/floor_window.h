// SPDX-License-Identifier: GPL-3.0-or-later
// The floor window of the start-up and drive benchmarks: an empty Qt Widgets
// window of the dashboard's size with one chart holding one empty series.
#pragma once

class QWidget;

namespace tb::bench {

// Sizes `window` and puts the chart in it; the caller shows it.
void BuildFloorWindow(QWidget& window);

}  // namespace tb::bench
