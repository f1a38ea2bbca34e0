#include "text_field.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "fonts.h"

namespace tb {

TextField::TextField(QWidget* parent, int left, int top, int width, bool rightAligned)
    : QLabel(parent),
      left_(left),
      top_(top),
      right_(width > 0 ? left + width : -1),
      rightAligned_(rightAligned),
      drawn_(InstalledFont(font())) {
    setMargin(0);
    setIndent(0);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment((rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TextField::SetFieldText(const QString& text) {
    if (fitted_ && text == this->text()) {
        return;
    }
    setText(text);
    Fit();
}

void TextField::Fit() {
    const QString& t = text();
    if (!fitted_ && right_ > left_ && !t.isEmpty() && t.count(kPlaceholder) == t.size()) {
        placeholderCell_ = qreal(right_ - left_) / qreal(t.size());
    }
    fitted_ = true;
    const QFontMetrics fm(drawn_);
    const int w = placeholderCell_ > 0 && t.contains(kPlaceholder) ? qRound(Advance(t))
                                                                   : fm.horizontalAdvance(t);
    const int h = fm.height();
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
    }
    QLabel::changeEvent(e);
}

qreal TextField::Advance(const QString& t) const {
    const QFontMetricsF fm(drawn_);
    QString rest = t;
    rest.remove(kPlaceholder);
    return fm.horizontalAdvance(rest) + placeholderCell_ * qreal(t.size() - rest.size());
}

// One line from the top, as the label would lay it out, without its line
// breaking: the field is as wide as its text.
void TextField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(drawn_);
    p.setPen(palette().color(foregroundRole()));
    const QFontMetricsF fm(drawn_);
    const QString& t = text();
    if (placeholderCell_ <= 0 || !t.contains(kPlaceholder)) {
        const qreal x = alignment() & Qt::AlignRight ? width() - fm.horizontalAdvance(t) : 0;
        p.drawText(QPointF(x, fm.ascent()), t);
        return;
    }
    // Runs of other characters as the face draws them; each '*' narrowed to
    // its cell where the face draws it wider, and centred in it.
    qreal x = alignment() & Qt::AlignRight ? width() - Advance(t) : 0;
    const qreal star = fm.horizontalAdvance(kPlaceholder);
    const qreal squeeze = star > placeholderCell_ ? placeholderCell_ / star : 1;
    for (qsizetype i = 0; i < t.size();) {
        if (t[i] == kPlaceholder) {
            p.save();
            p.translate(x + (placeholderCell_ - star * squeeze) / 2, 0);
            p.scale(squeeze, 1);
            p.drawText(QPointF(0, fm.ascent()), QString(kPlaceholder));
            p.restore();
            x += placeholderCell_;
            ++i;
            continue;
        }
        const qsizetype end = t.indexOf(kPlaceholder, i);
        const QString run = t.mid(i, end < 0 ? -1 : end - i);
        p.drawText(QPointF(x, fm.ascent()), run);
        x += fm.horizontalAdvance(run);
        i += run.size();
    }
}

}  // namespace tb
