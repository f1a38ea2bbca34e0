#include "alarm_mark.h"

#include <QEvent>
#include <QPainter>

#include "text_field.h"

namespace tb::extras {

AlarmMark::AlarmMark(QWidget* field, const QColor& color)
    : QWidget(field->parentWidget()), field_(field), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    field_->installEventFilter(this);
    hide();
}

void AlarmMark::SetRaised(bool raised) {
    raised_ = raised;
    Follow();
}

void AlarmMark::SetColor(const QColor& color) {
    if (color != color_) {
        color_ = color;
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

void AlarmMark::Follow() {
    const int out = kGap + kWidth;
    // A text field's box is that of its latest text, laid out now if the
    // window has not painted it yet.
    const auto* text = qobject_cast<const TextField*>(field_);
    const QRect box = text ? text->geometry() : field_->geometry();
    setGeometry(box.adjusted(-out, -out, out, out));
    const bool shown = raised_ && field_->isVisibleTo(parentWidget());
    if (shown) {
        raise();
    }
    setVisible(shown);
}

void AlarmMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r.left(), r.top(), r.width(), kWidth, color_);
    p.fillRect(r.left(), r.bottom() - kWidth + 1, r.width(), kWidth, color_);
    p.fillRect(r.left(), r.top(), kWidth, r.height(), color_);
    p.fillRect(r.right() - kWidth + 1, r.top(), kWidth, r.height(), color_);
}

}  // namespace tb::extras
