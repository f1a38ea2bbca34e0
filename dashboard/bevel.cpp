// SPDX-License-Identifier: GPL-3.0-or-later
#include "bevel.h"

#include <QPaintEvent>
#include <QPainter>

namespace tb {

Bevel::Bevel(QWidget* parent, bool frame) : QWidget(parent), frame_(frame) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Bevel::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Only the edges the paint reaches: a changed field inside the box asks
    // for none of them.
    const QRegion& asked = e->region();
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const int r = width() - 1;
    const int b = height() - 1;
    // On the designed screen each edge is a one-pixel rectangle filled: the
    // same pixels as a line drawn with a one-pixel pen, without stroking it.
    // Drawn scaled, the lines are stroked as before.
    const bool pixels = p.deviceTransform().type() <= QTransform::TxTranslate;
    auto edge = [&](int x0, int y0, int x1, int y1, const QColor& c) {
        // A scaled line covers about a pixel either side of its own.
        if (!asked.intersects(QRect(QPoint(x0, y0), QPoint(x1, y1)).adjusted(-1, -1, 1, 1))) {
            return;
        }
        if (pixels) {
            p.fillRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1, c);
        } else {
            p.setPen(c);
            p.drawLine(x0, y0, x1, y1);
        }
    };
    // Edges of the rectangle from (x0, y0) to (x1, y1), inclusive; the bottom
    // and right ones are drawn last, over the corners they share.
    auto rect = [&](int x0, int y0, int x1, int y1, const QColor& topLeft,
                    const QColor& bottomRight) {
        edge(x0, y0, x1, y0, topLeft);
        edge(x0, y0, x0, y1, topLeft);
        edge(x0, y1, x1, y1, bottomRight);
        edge(x1, y0, x1, y1, bottomRight);
    };
    if (frame_) {
        rect(0, 0, r - 1, b - 1, dark, dark);
        rect(1, 1, r, b, light, light);
    } else {
        rect(0, 0, r, b, light, dark);
    }
}

}  // namespace tb
