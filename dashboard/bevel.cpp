// SPDX-License-Identifier: GPL-3.0-or-later
#include "bevel.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "scaled_window.h"

namespace tb {

Bevel::Bevel(QWidget* parent, bool frame) : QWidget(parent), frame_(frame) {
    // Mouse events pass through to the widgets beneath the outline.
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
    // Each edge is a rectangle of whole pixels filled, as wide as the design's
    // one pixel drawn at the window's scale (one pixel at least); the inner
    // edges of a frame lie that far inside the outer ones. As designed, these
    // are the pixels a line drawn with a one-pixel pen gives.
    const QSize designed = DesignedSize(*this);
    const int r = designed.width() - 1;
    const int b = designed.height() - 1;
    const int t = std::max(1, int(std::lround(DrawnScale(*this))));
    const auto x = [&](int at) { return at <= 1 ? at * t : width() - 1 - (r - at) * t; };
    const auto y = [&](int at) { return at <= 1 ? at * t : height() - 1 - (b - at) * t; };
    auto edge = [&](int x0, int y0, int x1, int y1, const QColor& c) {
        const QRect line(QPoint(x(x0), y(y0)), QPoint(x(x1) + t - 1, y(y1) + t - 1));
        if (asked.intersects(line)) {
            p.fillRect(line, c);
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
