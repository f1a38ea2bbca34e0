// SPDX-License-Identifier: GPL-3.0-or-later
// A message box with the dashboard's own dialog frame: drawn at the scale and
// in the palette of the main window it opens over (the screen's centre
// without one), the same with or without a window manager, placed on that
// window or beside a dialog already open over it so that both stay readable.
#pragma once

#include <QMessageBox>
#include <QPointer>

#include "dialog_frame.h"

namespace tb {

class FramedBox : public QMessageBox {
  public:
    // window: the main window it follows; parent: its owner, when not the screen.
    FramedBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* window,
              QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    QPointer<QWidget> window_;
    QPointer<QWidget> beside_;  // the dialog the box reports on, when one is open
    DialogFrame frame_;
    bool framed_ = false;
};

}  // namespace tb
