// The store's notice about an overwritten hand-edited value is shown in a box
// that leaves the link running: not modal, and the session that raised it
// goes on to its commit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <fstream>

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
}

}  // namespace
}  // namespace tb::test
