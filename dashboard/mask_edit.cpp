// SPDX-License-Identifier: GPL-3.0-or-later
#include "mask_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

namespace tb {

namespace {
// Qt's mask letters: '9' a required digit, '0' an optional one.
constexpr const char* kMask = "90;*";
constexpr QChar kBlank = u'*';
}  // namespace

MaskEdit::MaskEdit(QWidget* parent, std::function<void()> refuse)
    : QLineEdit(parent), refuse_(std::move(refuse)) {
    setInputMask(QString::fromLatin1(kMask));
    setMaxLength(2);
    Reset();
}

void MaskEdit::Reset() {
    setText(QStringLiteral("0 "));
    entered_ = text();
    setModified(false);
}

QString MaskEdit::EntryText() const {
    QString t = displayText();
    t.replace(kBlank, u' ');
    return t;
}

bool MaskEdit::Acceptable() const {
    return !isModified() || hasAcceptableInput();
}

bool MaskEdit::Validate() {
    if (Acceptable()) {
        return true;
    }
    if (!refusing_) {
        refusing_ = true;
        QApplication::beep();
        refuse_();
        refusing_ = false;
        setFocus(Qt::OtherFocusReason);
    }
    return false;
}

void MaskEdit::Commit() {
    entered_ = text();
    setModified(false);
}

void MaskEdit::focusInEvent(QFocusEvent* e) {
    if (!isModified()) {
        entered_ = text();
    }
    QLineEdit::focusInEvent(e);
}

// Checked once the focus has settled: a button that took it checks the entry
// itself before it acts, and a refusal there has already put the focus back.
void MaskEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) {
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (!hasFocus() && window()->isVisible() && Validate()) {
            Commit();
        }
    });
}

void MaskEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && isModified()) {
        setText(entered_);
        setModified(false);
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

}  // namespace tb
