#include "message_box_report.h"

#include <QMessageBox>

#include "cp1251.h"

namespace tb {

void MessageBoxReport::Show(std::string_view message) {
    ShowWithDetail(message, {});
}

void MessageBoxReport::ShowWithDetail(std::string_view message, std::string_view detail) {
    const std::string utf8 = Cp1251ToUtf8(message);
    QMessageBox box(QMessageBox::Critical, title_,
                    QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), QMessageBox::Ok);
    if (!detail.empty())
        box.setInformativeText(QString::fromUtf8(detail.data(), qsizetype(detail.size())));
    box.exec();
}

}  // namespace tb
