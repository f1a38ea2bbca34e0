// SPDX-License-Identifier: GPL-3.0-or-later
// A push button drawn by the style as QPushButton draws it, with one
// difference: buttons whose palettes hold the same colours hand the style one
// shared palette. The style keeps each button face it draws by size, state
// and palette identity, and every widget's palette is its own copy; so the
// same face drawn for six buttons of one size was drawn six times, now once.
#pragma once

#include <QPushButton>

namespace tb {

class PushButton : public QPushButton {
    Q_OBJECT
  public:
    PushButton(const QString& text, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace tb
