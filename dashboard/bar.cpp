// SPDX-License-Identifier: GPL-3.0-or-later
#include "bar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "colors.h"
#include "scaled_window.h"

namespace tb {

// The bar paints itself: a styled progress bar costs several milliseconds on
// the first frame for five plain rectangles.
Bar::Bar(QWidget* parent, Qt::Orientation orientation, int minimum, int maximum, int position)
    : QWidget(parent),
      orientation_(orientation),
      minimum_(minimum),
      maximum_(std::max(minimum, maximum)),
      value_(minimum_) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetPosition(position);
}

void Bar::SetPosition(std::int64_t position) {
    const int v = int(std::clamp<std::int64_t>(position, minimum_, maximum_));
    if (v != value_) {
        value_ = v;
        update();
    }
}

// An inactive window ignores a colour set for the active group alone.
void Bar::SetBarColor(std::uint32_t bgr) {
    QPalette pal = palette();
    const QColor c = FromBgr(bgr);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Highlight, c);
    }
    setPalette(pal);
}

QColor Bar::BarColor() const {
    return palette().color(QPalette::Active, QPalette::Highlight);
}

void Bar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    // In whole pixels of the bar as it is drawn; its frame the design's one
    // pixel at the window's scale (one at least).
    const QRect r = rect();
    const int t = std::max(1, int(std::lround(DrawnScale(*this))));
    // Sunken frame: shadow above and left, light below and right.
    p.fillRect(r.left(), r.top(), r.width(), t, pal.color(QPalette::Dark));
    p.fillRect(r.left(), r.top(), t, r.height(), pal.color(QPalette::Dark));
    p.fillRect(r.left(), r.bottom() - t + 1, r.width(), t, pal.color(QPalette::Light));
    p.fillRect(r.right() - t + 1, r.top(), t, r.height(), pal.color(QPalette::Light));
    const QRect inside = r.adjusted(t, t, -t, -t);
    p.fillRect(inside, pal.color(QPalette::Base));
    const qint64 span = qint64(maximum_) - minimum_;
    if (span <= 0 || value_ <= minimum_) {
        return;
    }
    const bool vertical = orientation_ == Qt::Vertical;
    const qint64 length = vertical ? inside.height() : inside.width();
    const int filled = int((length * (qint64(value_) - minimum_) + span / 2) / span);
    const QRect bar =
        vertical ? QRect(inside.left(), inside.bottom() - filled + 1, inside.width(), filled)
                 : QRect(inside.left(), inside.top(), filled, inside.height());
    p.fillRect(bar, pal.color(QPalette::Highlight));
}

}  // namespace tb
