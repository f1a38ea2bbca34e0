// SPDX-License-Identifier: GPL-3.0-or-later
#include "floor_window.h"

#include <QChartView>
#include <QLineSeries>
#include <QWidget>

namespace tb::bench {

// Adds one empty chart to the window, which owns the view, which owns the chart, which owns the
// series.
void BuildFloorWindow(QWidget& window) {
    window.resize(1024, 600);
    auto* chart = new QChart();
    chart->addSeries(new QLineSeries(chart));
    auto* view = new QChartView(chart, &window);
    view->setGeometry(0, 0, 218, 137);
}

}  // namespace tb::bench
