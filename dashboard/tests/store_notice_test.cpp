// SPDX-License-Identifier: GPL-3.0-or-later
// The store's notice about an overwritten hand-edited value is shown in a box
// that leaves the link running: not modal, and the session that raised it
// goes on to its commit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <fstream>

#include "error_report.h"
#include "message_box_report.h"
#include "qt_app.h"
#include "store_notice.h"
#include "temp_dir.h"
#include "trip_store.h"

namespace tb::test {
namespace {

TEST(StoreNotice, OverwrittenUnconvertibleValueIsShownInABoxThatIsNotModal) {
    TempDir dir;
    const std::string path = dir.file("rashod.ini");
    std::ofstream(path, std::ios::binary) << "[TripTotal]\r\nTrip=123456,7\r\n";
    QWidget window;
    window.show();
    ShowStoreNoticesOver(&window, "tripboard");
    TripStore store(path);
    auto s = store.Open();
    s.WriteFloat("TripTotal", "Trip", s.ReadFloat("TripTotal", "Trip") + 1);
    s.Release();
    SetStoreNoticeHandler(nullptr);

    QMessageBox* box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return box->isVisible(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(box->text().contains("[TripTotal] Trip=123456,7")) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(QString::fromStdString(path + ".unreadable-")));
    EXPECT_EQ(box->windowTitle(), "tripboard");
    // The dialogs' own frame, the same with or without a window manager.
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::FramelessWindowHint));
}

// Notices while the box is open join it: one box, however many values.
TEST(StoreNotice, LaterNoticesUpdateTheOpenBoxInsteadOfStackingBoxes) {
    TempDir dir;
    const std::string path = dir.file("rashod.ini");
    QWidget window;
    window.show();
    ShowStoreNoticesOver(&window, "tripboard");
    TripStore store(path);
    for (const char* bad : {"1,5", "2,5", "3,5"}) {
        std::ofstream(path, std::ios::binary) << "[TripA]\r\nTrip=" << bad << "\r\n";
        auto s = store.Open();
        s.WriteFloat("TripA", "Trip", s.ReadFloat("TripA", "Trip") + 1);
        s.Release();
    }
    SetStoreNoticeHandler(nullptr);

    const auto boxes = window.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(PumpUntil([&] { return boxes[0]->isVisible(); }));
    for (const char* bad : {"Trip=1,5", "Trip=2,5", "Trip=3,5"})
        EXPECT_TRUE(boxes[0]->text().contains(bad)) << bad << ": " << boxes[0]->text().toStdString();
    delete boxes[0];
}

// A store that cannot be written: the box keeps the message as it stands and
// says under it why and what to do.
TEST(StoreNotice, UnwritableStoreBoxSaysWhyAndWhatToDo) {
    TempDir dir;
    std::ofstream(dir.file("plainfile")) << "x";
    const std::string path = dir.file("plainfile/tripboard/rashod.ini");
    MessageBoxReport report("tripboard");
    QString text, detail;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        watch.stop();
        text = box->text();
        detail = box->informativeText();
        box->done(QMessageBox::Ok);
    });
    watch.start(5);
    EXPECT_FALSE(Guarded(report, [&] {
        TripStore store(path);
        auto s = store.Open();
        s.WriteFloat("TripA", "Trip", 1);
    }));
    EXPECT_EQ(text, QString::fromStdString("Unable to write to " + path + "."));
    EXPECT_TRUE(detail.contains("it is not a folder")) << detail.toStdString();
    EXPECT_TRUE(detail.contains("refusals.md")) << detail.toStdString();
}

}  // namespace
}  // namespace tb::test
