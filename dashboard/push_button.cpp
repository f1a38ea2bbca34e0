// SPDX-License-Identifier: GPL-3.0-or-later
#include "push_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <vector>

#include "scaled_window.h"

namespace tb {

namespace {

// A palette of the same colours as `p` that every button of those colours
// shares; `p` itself once the few kept are all different from it.
QPalette Shared(const QPalette& p) {
    constexpr std::size_t kKept = 8;
    static std::vector<QPalette> kept;
    for (const QPalette& k : kept) {
        if (k == p) {
            QPalette shared = k;
            shared.setCurrentColorGroup(p.currentColorGroup());
            return shared;
        }
    }
    if (kept.size() < kKept) {
        kept.push_back(p);
    }
    return p;
}

}  // namespace

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void PushButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    DrawDesigned(p, *this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = QRect(QPoint(0, 0), DesignedSize(*this));
    option.palette = Shared(option.palette);
    p.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace tb
