/*
 * Converts the message to UTF-8 for Qt, then returns only once the nested loop of exec has ended.
 */
#include "message_box_report.h"

#include <QMessageBox>

#include "cp1251.h"

namespace tb {

void MessageBoxReport::Show(std::string_view message) {
    const std::string utf8 = Cp1251ToUtf8(message);
    QMessageBox box(QMessageBox::Critical, title_,
                    QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), QMessageBox::Ok);
    box.exec();
}

}  // namespace tb
