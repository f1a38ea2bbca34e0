// SPDX-License-Identifier: GPL-3.0-or-later
// Form2, the refuel dialog: "Готово" adds the entered litres, "Полный бак"
// a full tank; an entry of 0 adds nothing. Each showing starts with the
// entry as it was first shown ("0"), focused and selected so that typing
// replaces it, so a refuel is counted once, as typed.
// Closing by the close box, or Esc on an unchanged entry, changes nothing
// (Esc on a changed entry first abandons the change); Enter is always
// "Готово". The dialog draws its own frame, so it is the same with or without
// a window manager, and follows the main window it is opened over: its
// scale, its palette, centred on it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "dialog_frame.h"

class QLabel;
class QPushButton;

namespace tb {

class ErrorReport;
class MaskEdit;

inline constexpr double kTankCapacity = 36;

class TForm2 : public QDialog {
    Q_OBJECT
  public:
    // setPendingRefuel: where the dialog's litres go (the main window's
    // PendingRefuel); report: the standard error report.
    TForm2(ErrorReport& report, std::function<void(double)> setPendingRefuel,
           QWidget* parent = nullptr);

    // "Полный бак" is told here instead, when it is set, so the refuel can be
    // known as a full tank rather than an entry of 36.
    void OnFullTank(std::function<void()> fullTank) { fullTank_ = std::move(fullTank); }
    // The main window the dialog opens over.
    void Follow(QWidget* window);

    void Button1Click();  // "Готово"
    void Button2Click();  // "Полный бак"

    // The designed 134 x 111 client area, under the frame's title strip.
    QWidget* Client() const { return client_; }
    double Scale() const { return frame_.scale; }
    QRect CloseBox() const { return frame_.CloseBox(width()); }

    QLabel* Label1;
    MaskEdit* MaskEdit1;
    QPushButton* Button1;
    QPushButton* Button2;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    void SetScale(double scale);
    void Take(double litres);

    ErrorReport& report_;
    std::function<void(double)> setPendingRefuel_;
    std::function<void()> fullTank_;
    QPointer<QWidget> window_;
    QWidget* client_;
    DialogFrame frame_;
};

}  // namespace tb
