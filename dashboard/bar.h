// SPDX-License-Identifier: GPL-3.0-or-later
// A smooth progress bar: a sunken frame, the background, and the filled part
// in the bar colour (vertical bars fill from the bottom, horizontal ones from
// the left). Its position clamps to its range and its colour request shows in
// every state of the window.
#pragma once

#include <QWidget>
#include <cstdint>

namespace tb {

class Bar : public QWidget {
    Q_OBJECT
  public:
    Bar(QWidget* parent, Qt::Orientation orientation, int minimum, int maximum, int position);

    void SetPosition(std::int64_t position);
    void SetBarColor(std::uint32_t bgr);
    QColor BarColor() const;

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int value() const { return value_; }
    Qt::Orientation orientation() const { return orientation_; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    Qt::Orientation orientation_;
    int minimum_;
    int maximum_;
    int value_;
};

}  // namespace tb
