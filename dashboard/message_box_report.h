// SPDX-License-Identifier: GPL-3.0-or-later
// The standard error report: a modal message box with the program's name as
// its title. Records and timer ticks are still handled while it is open.
// Over a main window it follows it: drawn at its scale and in its palette,
// with a frame of its own (the same with or without a window manager),
// centred on it, or beside a dialog open over it so that both stay readable.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "error_report.h"

namespace tb {

class MessageBoxReport : public ErrorReport {
  public:
    explicit MessageBoxReport(QString title) : title_(std::move(title)) {}
    // The main window the box opens over (null: the screen's centre).
    void Follow(QWidget* window) { window_ = window; }
    // The message arrives in Windows-1251, with its full stop.
    void Show(std::string_view message) override;
    // The detail (UTF-8) under the message, smaller: why, and what to do.
    void ShowWithDetail(std::string_view message, std::string_view detail) override;

  private:
    QString title_;
    QPointer<QWidget> window_;
};

}  // namespace tb
