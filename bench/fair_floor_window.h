// SPDX-License-Identifier: GPL-3.0-or-later
// The fairer floor window of the start-up benchmark: a plain Qt Widgets
// window of the dashboard's size with a QLabel for every text of the
// four-trip window, in its designed face, size, place and first text, and
// two Qt Charts area charts with value axes where the dashboard has its
// charts. Nothing of the dashboard's own widgets, pacing or logic.
#pragma once

class QWidget;

namespace tb::bench {

// Sizes `window` and puts the labels and charts in it; the caller shows it.
// Returns the number of labels.
int BuildFairFloorWindow(QWidget& window);

}  // namespace tb::bench
