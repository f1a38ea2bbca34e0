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
    fitted_ = true;
    const QFontMetrics fm(drawn_);
    const int w = fm.horizontalAdvance(text());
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

// One line from the top, as the label would lay it out, without its line
// breaking: the field is as wide as its text.
void TextField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(drawn_);
    p.setPen(palette().color(foregroundRole()));
    const QFontMetricsF fm(drawn_);
    const qreal x = alignment() & Qt::AlignRight ? width() - fm.horizontalAdvance(text()) : 0;
    p.drawText(QPointF(x, fm.ascent()), text());
}

}  // namespace tb
