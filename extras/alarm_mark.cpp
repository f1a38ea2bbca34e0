// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarm_mark.h"

#include <QEvent>
#include <QPainter>

#include "bevel.h"
#include "scaled_window.h"
#include "text_field.h"
#include "text_pile.h"

namespace tb::extras {

// Draws a tinted, framed box behind one field and keeps it in step with that field. SetRaised and
// the timer's Blink change the state, the event filter notices the field moving, resizing, showing
// or hiding, and all of them end in Follow, which places, stacks and shows the mark. The mark is
// the field's sibling, so the field must have a parent. Whether the field filled its own
// background is remembered here, because Follow switches that off while the mark shows.
AlarmMark::AlarmMark(QWidget* field, const QColor& color, const QColor& tint)
    : QWidget(field->parentWidget()),
      field_(field),
      color_(color),
      tint_(tint),
      fieldFilled_(field->autoFillBackground()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    field_->installEventFilter(this);
    blink_.setInterval(kBlinkMs);
    connect(&blink_, &QTimer::timeout, this, &AlarmMark::Blink);
    hide();
}

void AlarmMark::SetRaised(bool raised) {
    // Raising a mark already raised does not start the blinking again.
    if (raised && !raised_) {
        lit_ = true;
        blinksLeft_ = kBlinks;
        blink_.start();
    } else if (!raised) {
        blink_.stop();
        blinksLeft_ = 0;
        lit_ = true;
    }
    raised_ = raised;
    Follow();
}

void AlarmMark::Blink() {
    if (!raised_ || blinksLeft_ <= 0) {
        blink_.stop();
        return;
    }
    --blinksLeft_;
    // From 16, the first call leaves 15 and hides the mark, the next leaves 14 and shows it; the
    // last always leaves it lit, whatever the count began at.
    lit_ = blinksLeft_ == 0 || !lit_;
    if (blinksLeft_ == 0) {
        blink_.stop();
    }
    Follow();
}

void AlarmMark::SetColors(const QColor& color, const QColor& tint) {
    if (color != color_ || tint != tint_) {
        color_ = color;
        tint_ = tint;
        update();
    }
}

bool AlarmMark::eventFilter(QObject* watched, QEvent* e) {
    if (watched == field_) {
        switch (e->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                Follow();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

QRect AlarmMark::Extent() const {
    const int out = kGap + kWidth;
    // A text field's box is that of its latest text, laid out now if the
    // window has not painted it yet.
    const auto* text = qobject_cast<const TextField*>(field_);
    const QRect box = text ? text->geometry() : DesignedGeometry(*field_);
    const QRect window(QPoint(0, 0), DesignedSize(*parentWidget()));
    // A box of 60 x 20 at (100, 50) grows by 6 on each side to 72 x 32 at (94, 44), before the
    // window's edges cut it.
    QRect r = box.adjusted(-out, -out, out, out).intersected(window);
    for (const QObject* o : parentWidget()->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        if (!w || w == field_ || w == this || !w->isVisibleTo(parentWidget()) ||
            qobject_cast<const AlarmMark*>(w) || qobject_cast<const Bevel*>(w) ||
            qobject_cast<const TextPile*>(w)) {
            continue;
        }
        const auto* neighbour = qobject_cast<const TextField*>(w);
        const QRect n = neighbour ? neighbour->geometry() : DesignedGeometry(*w);
        // A control that encloses the whole field cannot be avoided, so it does not cut the mark.
        if (!n.intersects(r) || n.contains(box)) {
            continue;
        }
        // Cut on the side that keeps the most of the mark.
        QRect best;
        // A side is cut only where the neighbour stops short of the field's own edge there. With
        // the box above, a taller neighbour starting at x = 163 allows only the first cut, which
        // leaves columns 94 to 162.
        const QRect cuts[] = {
            n.left() > box.left() ? QRect(r.topLeft(), QPoint(n.left() - 1, r.bottom())) : QRect(),
            n.right() < box.right() ? QRect(QPoint(n.right() + 1, r.top()), r.bottomRight()) : QRect(),
            n.top() > box.top() ? QRect(r.topLeft(), QPoint(r.right(), n.top() - 1)) : QRect(),
            n.bottom() < box.bottom() ? QRect(QPoint(r.left(), n.bottom() + 1), r.bottomRight())
                                      : QRect(),
        };
        for (const QRect& c : cuts) {
            if (c.isValid() && (!best.isValid() ||
                                c.width() * c.height() > best.width() * best.height())) {
                best = c;
            }
        }
        if (best.isValid()) {
            // Later neighbours are tested against the area already cut.
            r = best;
        }
    }
    return r;
}

void AlarmMark::Follow() {
    PlaceDesigned(*this, Extent());
    const bool shown = Lit() && field_->isVisibleTo(parentWidget());
    // The tint shows through the field: it does not fill its box while marked.
    field_->setAutoFillBackground(fieldFilled_ && !shown);
    if (shown) {
        stackUnder(field_);
    }
    setVisible(shown);
}

void AlarmMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawDesigned(p, *this);
    const QRect r(QPoint(0, 0), DesignedSize(*this));
    p.fillRect(r, color_);
    // Painted over the frame's colour, inset by kWidth, so a frame also runs along an edge that
    // was cut short.
    p.fillRect(r.adjusted(kWidth, kWidth, -kWidth, -kWidth), tint_);
}

}  // namespace tb::extras
