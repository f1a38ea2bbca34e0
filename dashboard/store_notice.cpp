/*
 * Installs a handler that opens a self-deleting box for each notice; the guarded pointer turns
 * null once the window is destroyed, so later boxes simply have no parent.
 */
#include "store_notice.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "trip_store.h"

namespace tb {

void ShowStoreNoticesOver(QWidget* window, const QString& title) {
    QPointer<QWidget> over(window);
    SetStoreNoticeHandler([over, title](const std::string& text) {
        auto* box = new QMessageBox(QMessageBox::Warning, title, QString::fromStdString(text),
                                    QMessageBox::Ok, over.data());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    });
}

}  // namespace tb
