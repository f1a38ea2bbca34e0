// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_pile.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>

#include "scaled_window.h"
#include "text_field.h"

namespace tb {

TextPile::TextPile(QWidget* parent, std::vector<TextField*> fields)
    : QWidget(parent), fields_(std::move(fields)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The layer's picture covers every pixel of it (the window's background
    // first): nothing under it, the fields it draws among it, is painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (TextField* f : fields_) {
        f->SetPile(this);
        f->installEventFilter(this);
    }
    Cover();
    raise();
}

// The layer covers every field of the pile.
void TextPile::Cover() {
    QRect all;
    for (const TextField* f : fields_) {
        all |= f->geometry();
    }
    if (all != covered_) {
        covered_ = all;
        PlaceDesigned(*this, all);
    }
}

void TextPile::Changed(const TextField* field) {
    const auto at = std::find(fields_.begin(), fields_.end(), field);
    const std::size_t index = at == fields_.end() ? 0 : std::size_t(at - fields_.begin());
    lowestChanged_ = stale_ ? std::min(lowestChanged_, index) : index;
    stale_ = true;
    update();
}

void TextPile::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange) {
        Changed();
    }
    QWidget::changeEvent(e);
}

// The window's background, then each field as it would draw itself.
void TextPile::Draw(QPainter& p, std::size_t from, std::size_t to) {
    const QRect designed = DesignedGeometry(*this);
    if (from == 0) {
        p.fillRect(QRect(QPoint(0, 0), designed.size()), palette().color(backgroundRole()));
    }
    for (std::size_t i = from; i < to; ++i) {
        TextField* f = fields_[i];
        if (f->isHidden()) {
            continue;
        }
        p.save();
        p.translate(f->pos() - designed.topLeft());
        if (f->autoFillBackground()) {
            p.fillRect(f->rect(), f->palette().color(f->backgroundRole()));
        }
        f->DrawText(p);
        p.restore();
    }
}

void TextPile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The picture is kept at the pixels the layer is drawn at: the screen's
    // pixel ratio, over the layer's own pixels; the fields are drawn into it
    // as they would be drawn here (in the designed coordinates the window is
    // drawn at), from the corner of the part kept.
    const QTransform& t = p.deviceTransform();
    const QTransform designed = ToDesigned(*this);
    if (t.m12() != 0 || t.m21() != 0 || t.m11() <= 0 || t.m11() != t.m22()) {
        p.setTransform(designed, true);
        Draw(p);  // rotated or stretched: no picture is kept
        return;
    }
    const qreal ratio = t.m11();
    // Only the part of the layer inside the window is kept: the diagnostic
    // fields reach far out of its corner, where nothing of them is seen.
    QRect seen = rect();
    if (const QWidget* parent = parentWidget()) {
        seen &= parent->rect().translated(-QWidget::pos());
    }
    if (seen.isEmpty()) {
        return;
    }
    const QSize pixels(qCeil(seen.width() * ratio), qCeil(seen.height() * ratio));
    const QTransform at = designed * QTransform::fromTranslate(-seen.x(), -seen.y());
    if (stale_ || picture_.size() != pixels || picture_.devicePixelRatio() != ratio ||
        drawnAt_ != at) {
        drawnAt_ = at;
        Redraw(pixels, ratio);
    }
    p.drawPixmap(seen.topLeft(), picture_);
}

void TextPile::Redraw(const QSize& pixels, qreal ratio) {
    const std::size_t lowest =
        stale_ ? std::min(lowestChanged_, fields_.size()) : std::size_t(0);
    stale_ = false;
    lowestChanged_ = fields_.size();
    if (belowCount_ > 0 && belowCount_ <= lowest && below_.size() == pixels &&
        below_.devicePixelRatio() == ratio && belowGeometry_ == geometry() &&
        belowAt_ == drawnAt_) {
        picture_ = below_.copy();
        picture_.setDevicePixelRatio(ratio);
        QPainter q(&picture_);
        q.setTransform(drawnAt_);
        Draw(q, belowCount_, fields_.size());
        return;
    }
    picture_ = QPixmap(pixels);
    // Where the scale does not end the pixels on the pile's edge, the
    // last ones lie partly outside it: the background, as the rest.
    picture_.fill(palette().color(backgroundRole()));
    picture_.setDevicePixelRatio(ratio);
    {
        QPainter q(&picture_);
        q.setTransform(drawnAt_);
        Draw(q, 0, lowest);
    }
    // The fields below the lowest changed one are kept: the next change
    // above them starts from here.
    belowCount_ = lowest;
    belowGeometry_ = geometry();
    belowAt_ = drawnAt_;
    below_ = lowest > 0 ? picture_.copy() : QPixmap();
    below_.setDevicePixelRatio(ratio);
    QPainter q(&picture_);
    q.setTransform(drawnAt_);
    Draw(q, lowest, fields_.size());
}

bool TextPile::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) {
        Changed(static_cast<const TextField*>(watched));
        Cover();
    } else if (e->type() == QEvent::Move || e->type() == QEvent::Resize) {
        // Where it is drawn in the picture, and what it covers, changed.
        Changed(static_cast<const TextField*>(watched));
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace tb
