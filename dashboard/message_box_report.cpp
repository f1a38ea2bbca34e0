// SPDX-License-Identifier: GPL-3.0-or-later
#include "message_box_report.h"

#include "cp1251.h"
#include "framed_box.h"

namespace tb {

// Both forms share one path: the message is converted to UTF-8, put in a box on the stack, and
// exec holds the caller until that box closes.
void MessageBoxReport::Show(std::string_view message) {
    ShowWithDetail(message, {});
}

void MessageBoxReport::ShowWithDetail(std::string_view message, std::string_view detail) {
    const std::string utf8 = Cp1251ToUtf8(message);
    FramedBox box(QMessageBox::Critical, title_,
                  QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), window_);
    // The detail is already UTF-8, so it skips the conversion.
    if (!detail.empty())
        box.setInformativeText(QString::fromUtf8(detail.data(), qsizetype(detail.size())));
    box.exec();
}

}  // namespace tb
