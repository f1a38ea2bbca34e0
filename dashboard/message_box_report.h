// The standard error report: a modal message box with the program's name as
// its title. Records and timer ticks are still handled while it is open.
#pragma once

#include <QString>

#include "error_report.h"

namespace tb {

class MessageBoxReport : public ErrorReport {
  public:
    explicit MessageBoxReport(QString title) : title_(std::move(title)) {}
    // The message arrives in Windows-1251, with its full stop.
    void Show(std::string_view message) override;
    // The detail (UTF-8) under the message, smaller: why, and what to do.
    void ShowWithDetail(std::string_view message, std::string_view detail) override;

  private:
    QString title_;
};

}  // namespace tb
