// SPDX-License-Identifier: GPL-3.0-or-later
// The refuel amount's masked entry: one required digit then one optional,
// blank positions shown as '*'. A changed entry left with the first position
// blank is refused: a beep, the error report, and the focus back in the field.
// Esc abandons the change.
#pragma once

#include <QLineEdit>
#include <functional>

namespace tb {

class MaskEdit : public QLineEdit {
    Q_OBJECT
  public:
    // refuse: shows the refusal; called with the focus already away.
    MaskEdit(QWidget* parent, std::function<void()> refuse);

    // The text with the blanks of unfilled positions, as it converts.
    QString EntryText() const;
    // False, after the refusal, when the entry may not be taken.
    bool Validate();
    // The entry as it stands becomes the one Esc returns to.
    void Commit();
    // The entry as first shown ("0"), unchanged.
    void Reset();

  protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    bool Acceptable() const;

    std::function<void()> refuse_;
    QString entered_;  // the text as it was when the field got the focus
    bool refusing_ = false;
};

}  // namespace tb
