// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_pile.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>

#include "text_field.h"

namespace tb {

TextPile::TextPile(QWidget* parent, std::vector<TextField*> fields)
    : QWidget(parent), fields_(std::move(fields)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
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
    if (all != geometry()) {
        setGeometry(all);
    }
}

void TextPile::Changed() {
    stale_ = true;
    update();
}

void TextPile::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange) {
        stale_ = true;
        update();
    }
    QWidget::changeEvent(e);
}

// The window's background, then each field as it would draw itself.
void TextPile::Draw(QPainter& p) {
    p.fillRect(rect(), palette().color(backgroundRole()));
    for (TextField* f : fields_) {
        if (f->isHidden()) {
            continue;
        }
        p.save();
        p.translate(f->pos() - pos());
        if (f->autoFillBackground()) {
            p.fillRect(f->rect(), f->palette().color(f->backgroundRole()));
        }
        f->DrawText(p);
        p.restore();
    }
}

void TextPile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The picture is kept at the pixels the window is drawn at: the screen's
    // pixel ratio times any scaling of the painter.
    const QTransform& t = p.deviceTransform();
    if (t.m12() != 0 || t.m21() != 0 || t.m11() <= 0 || t.m11() != t.m22()) {
        Draw(p);  // rotated or stretched: no picture is kept
        return;
    }
    const qreal scale = t.m11();
    const QSize pixels(qCeil(width() * scale), qCeil(height() * scale));
    if (stale_ || picture_.size() != pixels || picture_.devicePixelRatio() != scale) {
        picture_ = QPixmap(pixels);
        // Where the scale does not end the pixels on the pile's edge, the
        // last ones lie partly outside it: the background, as the rest.
        picture_.fill(palette().color(backgroundRole()));
        picture_.setDevicePixelRatio(scale);
        QPainter q(&picture_);
        Draw(q);
        stale_ = false;
    }
    p.drawPixmap(0, 0, picture_);
}

bool TextPile::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) {
        Changed();
        Cover();
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace tb
