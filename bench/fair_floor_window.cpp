// SPDX-License-Identifier: GPL-3.0-or-later
#include "fair_floor_window.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QValueAxis>
#include <QWidget>

#include "fonts.h"
#include "layout.h"

namespace tb::bench {

namespace {

// Turns the four-trip layout table into plain Qt widgets. One pass over the table's controls sends
// chart rows to AddAreaChart and visible text rows to a QLabel, and skips the rest. Each widget is
// a child of the window, which deletes it. The charts get fixed axis ranges and an empty series,
// so they show no data.
void AddAreaChart(QWidget& window, const ControlRow& row) {
    auto* chart = new QChart();
    chart->setTitle(QString::fromStdString(row.text));
    chart->legend()->hide();
    auto* upper = new QLineSeries(chart);
    auto* area = new QAreaSeries(upper);
    chart->addSeries(area);
    auto* x = new QValueAxis(chart);
    auto* y = new QValueAxis(chart);
    x->setRange(0, 60);
    y->setRange(0, 10);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    area->attachAxis(x);
    area->attachAxis(y);
    auto* view = new QChartView(chart, &window);
    view->setGeometry(row.left, row.top, row.width, row.height);
}

}  // namespace

int BuildFairFloorWindow(QWidget& window) {
    const LayoutTable table = FourTripLayout();
    window.resize(table.width, table.height);
    int labels = 0;
    for (const ControlRow& row : table.controls) {
        // The hidden flag is read for text rows only; a chart row is built whatever it says.
        if (row.kind == ControlKind::Chart) {
            AddAreaChart(window, row);
            continue;
        }
        if (row.kind != ControlKind::Text || row.hidden) {
            continue;
        }
        // The installed face that stands in for the designed one, as a plain
        // program would name it.
        const QString face = QString::fromStdString(row.face.empty() ? table.defaultFace : row.face);
        // A height of zero or less means the row has none of its own.
        const int px = row.pixelHeight > 0 ? row.pixelHeight : table.defaultPixelHeight;
        auto* label = new QLabel(QString::fromStdString(row.text), &window);
        label->setFont(InstalledFont(FaceFont(face, px)));
        label->move(row.left, row.top);
        // Only a row with both sizes gets a fixed box. Otherwise the label is sized from its text
        // and font, so both must be set before this point.
        if (row.width > 0 && row.height > 0) {
            label->resize(row.width, row.height);
            label->setAlignment((row.align == Align::Right ? Qt::AlignRight : Qt::AlignLeft) |
                                Qt::AlignVCenter);
        } else {
            label->adjustSize();
        }
        ++labels;
    }
    return labels;
}

}  // namespace tb::bench
