// SPDX-License-Identifier: GPL-3.0-or-later
// A two-dimensional area chart: no legend, the bottom axis hidden, the left
// axis from 0 to the data's maximum. With mouse zoom, a left drag of more than
// 16 pixels across and down, going right and down, zooms to the rectangle, a
// drag of that size any other way undoes the zoom, and a right drag scrolls.
#pragma once

#include <QBrush>
#include <QChartView>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QPoint>

class QAreaSeries;
class QLineSeries;
class QValueAxis;

namespace tb {

struct ChartSettings {
    QString title;
    QString seriesName;
    QColor seriesColor;
    QColor background;
    QFont font;  // of the title and the axis labels
    bool mouseZoom = false;
    bool walls = false;
    int labelSeparationPercent = 10;
};

// The colours of a chart's text and lines, which a palette may change.
struct ChartInk {
    QBrush title;
    QBrush labels;
    QColor grid;
    QPen wall;
};

class AreaChart : public QChartView {
    Q_OBJECT
  public:
    AreaChart(QWidget* parent, const ChartSettings& settings);

    // Points are collected and handed to the chart once the logic's step is
    // over, so a rebuild of twenty points lays the chart out once.
    void Clear();
    // Each point's colour fills the area up to it.
    void AddPoint(double x, double y, const QColor& color);
    void Flush();
    void SetBackground(const QColor& color);
    // The area's colour until the next point brings its own.
    void SetAreaColor(const QColor& color);
    ChartInk Ink() const;
    void SetInk(const ChartInk& ink);

    QColor Background() const;
    // Readers see every point added so far.
    QAreaSeries* Series() {
        Flush();
        return area_;
    }
    QLineSeries* Points() {
        Flush();
        return upper_;
    }
    QValueAxis* LeftAxis() {
        Flush();
        return axisY_;
    }
    QValueAxis* BottomAxis() {
        Flush();
        return axisX_;
    }
    bool MouseZoom() const { return mouseZoom_; }
    bool Zoomed() const { return manual_; }

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    void Schedule();
    void FollowData();

    QLineSeries* upper_;
    QAreaSeries* area_;
    QValueAxis* axisX_;
    QValueAxis* axisY_;
    bool mouseZoom_;
    int labelSeparation_;
    bool manual_ = false;  // zoomed or scrolled: the axes stop following the data
    QList<QPointF> points_;
    QColor pointColor_;
    bool pending_ = false;
    double minX_ = 0, maxX_ = 0, maxY_ = 0;
    bool empty_ = true;
    Qt::MouseButton dragButton_ = Qt::NoButton;
    QPoint dragStart_;
    QPoint dragLast_;
};

}  // namespace tb
