#include "chart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>

namespace tb::logreport {

namespace {

constexpr int kWidth = 1024;
constexpr int kPanelHeight = 300;

QString Label(Kind kind, const logbook::LogRow& r) {
    if (kind == Kind::Tanks) {
        return QString::fromStdString(r.at.substr(0, 10));
    }
    return QString::fromStdString(r.period);
}

// One panel: a bar per row, the values from one column.
void DrawPanel(QPainter& painter, const QRectF& target, const QString& title, const QString& unit,
               const QStringList& labels, const QList<qreal>& values, const QColor& colour) {
    QGraphicsScene scene;
    auto* chart = new QChart;
    scene.addItem(chart);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(title);
    chart->legend()->hide();
    chart->resize(target.size());

    auto* set = new QBarSet(unit);
    set->append(values);
    set->setColor(colour);
    set->setBorderColor(colour.darker(130));
    auto* series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);

    auto* x = new QBarCategoryAxis;
    x->append(labels);
    if (labels.size() > 12) {
        x->setLabelsAngle(-90);
    }
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    const qreal top = values.isEmpty() ? 1 : *std::max_element(values.begin(), values.end());
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    y->setTitleText(unit);
    y->applyNiceNumbers();
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);

    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    // The axes and labels are placed by the layout, which runs from the event loop.
    chart->layout()->activate();
    QCoreApplication::processEvents();
    scene.setSceneRect(chart->geometry());
    scene.render(&painter, target, chart->geometry());
}

}  // namespace

void DrawChart(const std::string& path, Kind kind, const std::vector<logbook::LogRow>& rows) {
    const QString per = kind == Kind::Months  ? QStringLiteral("month")
                        : kind == Kind::Tanks ? QStringLiteral("tank")
                                              : QStringLiteral("day");
    QStringList labels;
    QList<qreal> consumption, distance;
    for (const auto& r : rows) {
        labels << Label(kind, r);
        consumption << (r.consumption.empty() ? 0 : Number(r.consumption));
        distance << Number(r.distance);
    }
    QImage image(kWidth, 2 * kPanelHeight, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        DrawPanel(painter, QRectF(0, 0, kWidth, kPanelHeight),
                  QStringLiteral("Consumption per %1").arg(per), QStringLiteral("l/100 km"), labels,
                  consumption, QColor(0x1f, 0x77, 0xb4));
        DrawPanel(painter, QRectF(0, kPanelHeight, kWidth, kPanelHeight),
                  QStringLiteral("Distance per %1").arg(per), QStringLiteral("km"), labels,
                  distance, QColor(0x2c, 0xa0, 0x2c));
    }
    if (!image.save(QString::fromStdString(path), "PNG")) {
        throw logbook::LogbookError("cannot write " + path);
    }
}

}  // namespace tb::logreport
