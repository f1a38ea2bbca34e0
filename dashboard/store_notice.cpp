// SPDX-License-Identifier: GPL-3.0-or-later
#include "store_notice.h"

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "framed_box.h"
#include "trip_store.h"

namespace tb {

namespace {

// The notices shown at most in one box; older ones are still on standard error.
constexpr int kNoticesShown = 5;

// The one box of the store's notices while it is open, and what it says.
struct NoticeBox {
    QPointer<QMessageBox> box;
    QStringList texts;
};

}  // namespace

void ShowStoreNoticesOver(QWidget* window, const QString& title) {
    QPointer<QWidget> over(window);
    auto shown = std::make_shared<NoticeBox>();
    SetStoreNoticeHandler([over, title, shown](const std::string& text) {
        if (!shown->box) {
            shown->texts.clear();
            auto* box = new FramedBox(QMessageBox::Warning, title, QString(), over.data(),
                                      over.data());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::NonModal);
            // Setting the modality gives a message box the plain dialog
            // flags again; the frame stays the dialogs' own.
            box->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
            shown->box = box;
        }
        // A notice while the box is open joins it instead of opening another.
        shown->texts.append(QString::fromStdString(text));
        while (shown->texts.size() > kNoticesShown)
            shown->texts.removeFirst();
        shown->box->setText(shown->texts.join(QStringLiteral("\n\n")));
        shown->box->show();
    });
}

}  // namespace tb
