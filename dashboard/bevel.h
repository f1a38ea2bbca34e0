// SPDX-License-Identifier: GPL-3.0-or-later
// A bevel: an outline that fills nothing. A raised box is one rectangle, light
// on top and left, dark on bottom and right; a raised frame is a dark
// rectangle with a light one offset one pixel over it, a ridge.
#pragma once

#include <QWidget>

namespace tb {

class Bevel : public QWidget {
    Q_OBJECT
  public:
    Bevel(QWidget* parent, bool frame);
    bool IsFrame() const { return frame_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    bool frame_;
};

}  // namespace tb
