#include "text_field.h"

#include <QFontMetrics>

namespace tb {

TextField::TextField(QWidget* parent, int left, int top, int width, bool rightAligned)
    : QLabel(parent),
      left_(left),
      top_(top),
      right_(width > 0 ? left + width : -1),
      rightAligned_(rightAligned) {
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
    const QFontMetrics fm(font());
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

}  // namespace tb
