#include "text_field.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "fonts.h"
#include "text_pile.h"

namespace tb {

TextField::TextField(QWidget* parent, int left, int top, int width, bool rightAligned)
    : QWidget(parent),
      left_(left),
      top_(top),
      right_(width > 0 ? left + width : -1),
      rightAligned_(rightAligned),
      drawn_(InstalledFont(font())) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    laidOut_.setTextFormat(Qt::PlainText);
}

Qt::Alignment TextField::alignment() const {
    return (rightAligned_ ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
}

void TextField::SetFieldText(const QString& text) {
    if (fitted_ && text == text_) {
        return;
    }
    text_ = text;
    Prepare();
    Fit();
    if (pile_) {
        pile_->Changed();
    } else {
        update();
    }
}

// The measure of a new text; its layout is made once, at its first paint.
void TextField::Prepare() {
    const QFontMetricsF fm(drawn_);
    ascent_ = fm.ascent();
    placeholder_ = placeholderCell_ > 0 && text_.contains(kPlaceholder);
    if (placeholder_) {
        advance_ = Advance(text_);
        return;
    }
    advance_ = fm.horizontalAdvance(text_);
    // Laid out at the next paint: several texts may come between two frames.
    laidOutStale_ = true;
}

void TextField::Fit() {
    const QString& t = text_;
    if (!fitted_ && right_ > left_ && !t.isEmpty() && t.count(kPlaceholder) == t.size()) {
        placeholderCell_ = qreal(right_ - left_) / qreal(t.size());
        Prepare();
    }
    fitted_ = true;
    // The advance rounded as the font's whole-pixel metrics round it.
    const int w = qRound(advance_);
    const int h = QFontMetrics(drawn_).height();
    if (right_ < 0) {
        right_ = left_ + w;
    }
    if (rightAligned_) {
        left_ = right_ - w;
    }
    setGeometry(left_, top_, w, h);
}

void TextField::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) {
        drawn_ = InstalledFont(font());
        if (fitted_) {
            Prepare();
        }
    }
    if (pile_ && (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange)) {
        pile_->Changed();
    }
    QWidget::changeEvent(e);
}

qreal TextField::Advance(const QString& t) const {
    const QFontMetricsF fm(drawn_);
    QString rest = t;
    rest.remove(kPlaceholder);
    return fm.horizontalAdvance(rest) + placeholderCell_ * qreal(t.size() - rest.size());
}

void TextField::paintEvent(QPaintEvent*) {
    if (pile_) {
        return;
    }
    QPainter p(this);
    DrawText(p);
}

// One line from the top, as a label would lay it out, without its line
// breaking: the field is as wide as its text.
void TextField::DrawText(QPainter& p) {
    p.setFont(drawn_);
    p.setPen(palette().color(foregroundRole()));
    const QString& t = text_;
    const qreal start = rightAligned_ ? width() - advance_ : 0;
    if (!placeholder_) {
        if (laidOutStale_) {
            laidOut_.setText(text_);
            laidOut_.prepare(p.transform(), drawn_);
            laidOutStale_ = false;
        }
        // The kept layout's top is the line's top: the baseline is one ascent down.
        p.drawStaticText(QPointF(start, 0), laidOut_);
        return;
    }
    // Runs of other characters as the face draws them; each '*' narrowed to
    // its cell where the face draws it wider, and centred in it.
    const QFontMetricsF fm(drawn_);
    qreal x = start;
    const qreal star = fm.horizontalAdvance(kPlaceholder);
    const qreal squeeze = star > placeholderCell_ ? placeholderCell_ / star : 1;
    for (qsizetype i = 0; i < t.size();) {
        if (t[i] == kPlaceholder) {
            p.save();
            p.translate(x + (placeholderCell_ - star * squeeze) / 2, 0);
            p.scale(squeeze, 1);
            p.drawText(QPointF(0, ascent_), QString(kPlaceholder));
            p.restore();
            x += placeholderCell_;
            ++i;
            continue;
        }
        const qsizetype end = t.indexOf(kPlaceholder, i);
        const QString run = t.mid(i, end < 0 ? -1 : end - i);
        p.drawText(QPointF(x, ascent_), run);
        x += fm.horizontalAdvance(run);
        i += run.size();
    }
}

}  // namespace tb
