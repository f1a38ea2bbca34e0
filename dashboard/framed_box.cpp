// SPDX-License-Identifier: GPL-3.0-or-later
#include "framed_box.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "fonts.h"
#include "layout.h"
#include "scaled_window.h"

namespace tb {

// Shows a message box that draws its own frame in place of the window manager's. The constructor
// takes scale and palette from the main window and notes the modal dialog active at that moment,
// so the box must be made while that dialog is open. Showing it makes room for the frame and then
// places it; painting and the close box use the same frame_.
FramedBox::FramedBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                     QWidget* window, QWidget* parent)
    : QMessageBox(icon, title, text, QMessageBox::Ok, parent),
      window_(window),
      beside_(QApplication::activeModalWidget()) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    frame_.scale = window ? DrawnScale(*window) : 1;
    if (window) {
        setPalette(window->palette());
    }
    if (frame_.scale != 1) {
        // The height is rounded and kept at 1 or more: at scale 1.5, 11 becomes 16.5 and is drawn
        // at 17.
        setFont(InstalledFont(FaceFont(QString::fromLatin1(kSansFace),
                                       std::max(1, int(std::lround(11 * frame_.scale))))));
        const int side = int(std::lround(
            style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this) * frame_.scale));
        const QStyle::StandardPixmap pixmap = icon == QMessageBox::Warning
                                                  ? QStyle::SP_MessageBoxWarning
                                                  : QStyle::SP_MessageBoxCritical;
        setIconPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(side, side));
    }
}

void FramedBox::showEvent(QShowEvent* e) {
    // The frame's share is added to the margins once only; without the flag, each further show
    // would widen them again. It precedes the base showEvent and the placing, which then work with
    // the full margins.
    if (!framed_ && layout()) {
        framed_ = true;
        const QMargins m = layout()->contentsMargins();
        layout()->setContentsMargins(m.left() + frame_.Left(), m.top() + frame_.Top(),
                                     m.right() + frame_.Border(), m.bottom() + frame_.Border());
    }
    QMessageBox::showEvent(e);
    PlaceOverDashboard(*this, window_, beside_ != this ? beside_.data() : nullptr);
    raise();
    activateWindow();
}

void FramedBox::paintEvent(QPaintEvent*) {
    frame_.Paint(*this, windowTitle());
}

void FramedBox::mouseReleaseEvent(QMouseEvent* e) {
    // A left release on the close box ends the dialog through reject(); other releases go to
    // QMessageBox.
    if (e->button() == Qt::LeftButton &&
        frame_.CloseBox(width()).contains(e->position().toPoint())) {
        reject();
        return;
    }
    QMessageBox::mouseReleaseEvent(e);
}

}  // namespace tb
