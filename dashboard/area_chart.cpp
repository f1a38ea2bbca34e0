// SPDX-License-Identifier: GPL-3.0-or-later
#include "area_chart.h"

#include <QAreaSeries>
#include <QChart>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QMouseEvent>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "scaled_window.h"

namespace tb {

namespace {

constexpr int kMinimumDrag = 16;         // pixels, across and down
constexpr double kAxisLabelPadding = 4;  // pixels the chart keeps above and below an axis label

// The smallest step of 1, 2 or 5 times a power of ten that puts at most
// `labels` steps between 0 and max.
double NiceStep(double max, int labels) {
    const double raw = max / std::max(labels, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10 * power;
}

}  // namespace

// The view is given its chart at once: the view's own constructor would
// otherwise build and lay out a default chart only to throw it away.
AreaChart::AreaChart(QWidget* parent, const ChartSettings& s)
    : QChartView(new QChart(), parent),
      mouseZoom_(s.mouseZoom),
      labelSeparation_(s.labelSeparationPercent) {
    QChart* chart = this->chart();
    chart->setTitle(s.title);
    chart->setTitleFont(s.font);
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setAnimationOptions(QChart::NoAnimation);
    // The back wall: white outline, clear brush; with walls, a grey frame too.
    chart->setPlotAreaBackgroundVisible(s.walls);
    chart->setPlotAreaBackgroundBrush(Qt::NoBrush);
    chart->setPlotAreaBackgroundPen(QPen(s.walls ? QColor(Qt::gray) : QColor(Qt::white)));

    upper_ = new QLineSeries(chart);
    area_ = new QAreaSeries(upper_);
    area_->setName(s.seriesName);
    area_->setColor(s.seriesColor);
    area_->setPen(Qt::NoPen);
    area_->setPointsVisible(false);
    area_->setPointLabelsVisible(false);
    chart->addSeries(area_);

    // The axes are dressed before they join the chart, which then keeps
    // what they were given: the chart's theme would otherwise give each one
    // its bold title face, laid out (a face loaded) for a title that is empty
    // and never drawn, and the left one labels that are replaced at once.
    QFont labels = s.font;
    labels.setPixelSize(10);
    axisX_ = new QValueAxis(chart);
    axisX_->setVisible(false);
    axisX_->setLabelsVisible(false);
    axisX_->setTitleFont(labels);
    axisY_ = new QValueAxis(chart);
    axisY_->setLabelFormat("%g");
    axisY_->setRange(0, 1);
    axisY_->setTitleFont(labels);
    axisY_->setLabelsFont(labels);
    axisY_->setTickType(QValueAxis::TicksDynamic);
    chart->addAxis(axisX_, Qt::AlignBottom);
    chart->addAxis(axisY_, Qt::AlignLeft);
    area_->attachAxis(axisX_);
    area_->attachAxis(axisY_);
    // The chart measures a label's room before the layout has settled and
    // would elide short labels to "..."; the spacing below keeps them apart.
    axisY_->setTruncateLabels(false);
    axisY_->setTickAnchor(0);

    setFrameShape(QFrame::NoFrame);
    setRenderHint(QPainter::Antialiasing, false);
    setFocusPolicy(Qt::NoFocus);
    setRubberBand(QChartView::NoRubberBand);
    SetBackground(s.background);
    FollowData();
}

// As designed, the chart is laid out at the view's size. Drawn at another
// scale, it keeps its designed size and layout and the view draws it through
// the scale, at the screen's pixels; input is mapped back by the view.
void AreaChart::resizeEvent(QResizeEvent* e) {
    const QTransform toPixels = ToDesigned(*this);
    if (toPixels.isIdentity()) {
        if (!transform().isIdentity()) {
            resetTransform();
        }
        QChartView::resizeEvent(e);
    } else {
        QGraphicsView::resizeEvent(e);
        const QSizeF designed = DesignedSize(*this);
        chart()->resize(designed);
        setSceneRect(QRectF(QPointF(0, 0), designed));
        setTransform(QTransform::fromScale(toPixels.m11(), toPixels.m22()));
    }
    // The window places the chart at its box, whatever the chart's own
    // least size is.
    setMinimumSize(0, 0);
}

void AreaChart::Clear() {
    points_.clear();
    empty_ = true;
    minX_ = maxX_ = maxY_ = 0;
    Schedule();
}

void AreaChart::AddPoint(double x, double y, const QColor& color) {
    points_.append(QPointF(x, y));
    pointColor_ = color;
    if (empty_) {
        minX_ = maxX_ = x;
        maxY_ = y;
        empty_ = false;
    } else {
        minX_ = std::min(minX_, x);
        maxX_ = std::max(maxX_, x);
        maxY_ = std::max(maxY_, y);
    }
    Schedule();
}

void AreaChart::Schedule() {
    if (!pending_) {
        pending_ = true;
        QTimer::singleShot(0, this, &AreaChart::Flush);
    }
}

void AreaChart::Flush() {
    if (!pending_) {
        return;
    }
    pending_ = false;
    // A rebuild to the same points changes nothing on the screen.
    if (upper_->points() != points_) {
        upper_->replace(points_);
    }
    if (pointColor_.isValid() && area_->color() != pointColor_) {
        area_->setColor(pointColor_);
    }
    FollowData();
}

void AreaChart::FollowData() {
    if (manual_) {
        return;
    }
    // The axes are touched only when what they show changes: each change
    // lays the chart out again.
    const double top = maxX_ > minX_ ? maxX_ : minX_ + 1;
    if (axisX_->min() != minX_ || axisX_->max() != top) {
        axisX_->setRange(minX_, top);
    }
    const double max = maxY_ > 0 ? maxY_ : 1;
    if (axisY_->min() != 0 || axisY_->max() != max) {
        axisY_->setRange(0, max);
    }
    // Labels at round values, kept apart by the separation (a share of the
    // label height) plus the padding the chart puts around every label.
    const double plot =
        chart()->plotArea().height() > 0 ? chart()->plotArea().height() : height() * 0.6;
    const double label = QFontMetrics(axisY_->labelsFont()).height();
    const int labels = int(plot / (label * (1 + labelSeparation_ / 100.0) + 2 * kAxisLabelPadding));
    // n labels mark n - 1 steps.
    const double step = NiceStep(max, labels - 1);
    if (axisY_->tickInterval() != step) {
        axisY_->setTickInterval(step);
    }
}

void AreaChart::SetBackground(const QColor& color) {
    // The chart lays itself out again at every brush it is given, even the
    // same one: the trip cycle gives Chart1 the window's colour each time.
    if (chart()->backgroundBrush() == QBrush(color) && backgroundBrush() == QBrush(color)) {
        return;
    }
    chart()->setBackgroundBrush(color);
    chart()->setBackgroundPen(Qt::NoPen);
    setBackgroundBrush(color);
}

void AreaChart::SetAreaColor(const QColor& color) {
    pointColor_ = color;
    area_->setColor(color);
}

ChartInk AreaChart::Ink() const {
    return {chart()->titleBrush(), axisY_->labelsBrush(), axisY_->gridLineColor(),
            chart()->plotAreaBackgroundPen()};
}

void AreaChart::SetInk(const ChartInk& ink) {
    chart()->setTitleBrush(ink.title);
    axisY_->setLabelsBrush(ink.labels);
    axisY_->setGridLineColor(ink.grid);
    chart()->setPlotAreaBackgroundPen(ink.wall);
}

QColor AreaChart::Background() const {
    return chart()->backgroundBrush().color();
}

void AreaChart::mousePressEvent(QMouseEvent* e) {
    if (!mouseZoom_ || dragButton_ != Qt::NoButton ||
        (e->button() != Qt::LeftButton && e->button() != Qt::RightButton)) {
        e->ignore();
        return;
    }
    Flush();
    dragButton_ = e->button();
    dragStart_ = dragLast_ = e->position().toPoint();
    e->accept();
}

void AreaChart::mouseMoveEvent(QMouseEvent* e) {
    if (dragButton_ != Qt::RightButton) {
        e->ignore();
        return;
    }
    const QPoint p = e->position().toPoint();
    const QPoint d = p - dragLast_;
    dragLast_ = p;
    if (!d.isNull()) {
        manual_ = true;
        chart()->scroll(-d.x(), d.y());
    }
    e->accept();
}

void AreaChart::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != dragButton_) {
        e->ignore();
        return;
    }
    dragButton_ = Qt::NoButton;
    e->accept();
    if (e->button() != Qt::LeftButton) {
        return;
    }
    const QPoint end = e->position().toPoint();
    const int dx = end.x() - dragStart_.x();
    const int dy = end.y() - dragStart_.y();
    if (std::abs(dx) <= kMinimumDrag || std::abs(dy) <= kMinimumDrag) {
        return;
    }
    if (dx > 0 && dy > 0) {
        const QRectF r = QRectF(chart()->mapFromScene(mapToScene(dragStart_)),
                                chart()->mapFromScene(mapToScene(end)))
                             .intersected(chart()->plotArea());
        if (!r.isEmpty()) {
            manual_ = true;
            chart()->zoomIn(r);
        }
    } else {
        chart()->zoomReset();
        manual_ = false;
        FollowData();
    }
}

}  // namespace tb
