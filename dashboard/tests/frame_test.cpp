// SPDX-License-Identifier: GPL-3.0-or-later
// Bursts of records painted together: once a burst is painted the screen
// holds exactly what a fresh paint of the whole window gives, burst after
// burst, whatever was held back while the records arrived.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <string>
#include <vector>

#include "qt_app.h"
#include "scaled_window.h"
#include "temp_dir.h"
#include "test_server.h"
#include "unit1.h"

namespace tb::test {
namespace {

DashboardConfig ConfigIn(const TempDir& dir) {
    DashboardConfig c;
    c.linkDirectory = dir.path();
    c.storePath = dir.file("rashod.ini");
    return c;
}

// What the window system shows of the window, and what painting the whole
// window afresh gives.
QImage OnScreen(QWidget& w) {
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}
QImage Fresh(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// One moment of a drive, in the order the server sends it: gauges, texts, the
// selector with overdrive off, the counters.
std::vector<OutRecord> Burst(int n) {
    const auto s = [n](int base) { return std::to_string(base + n); };
    return {
        {80, n % 2 ? "1" : "0", ""},
        {82, s(30), ""},
        {81, s(70), ""},
        {2, s(85), ""},
        {83, "3", ""},
        {88, n % 2 ? "133" : "5", ""},
        {11, s(2100), ""},
        {1, s(60), ""},
        {86, s(4) + ".5", ""},
        {131, s(6) + ".1", ""},
        {84, "1." + s(200), ""},
        {85, "0.0" + s(10), ""},
        {89, s(1), ""},
        {90, "0301 0" + s(1), ""},
    };
}

TEST(FramePacing, EachBurstOnceOnScreenShowsWhatAFreshPaintShows) {
    TempDir dir;
    TestServer server(dir.path());
    server.SetPump([] { QApplication::processEvents(); });
    TForm1 form(ConfigIn(dir));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(form) == Fresh(form); }));
    QImage previous = OnScreen(form);
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE("burst " + std::to_string(n));
        for (const OutRecord& r : Burst(n))
            ASSERT_TRUE(server.SendRecord(r.id, r.value, r.descriptor));
        // The burst changed the window; its frame comes once the records stop.
        ASSERT_NE(Fresh(form), previous);
        EXPECT_TRUE(PumpUntil([&] { return OnScreen(form) == Fresh(form); }));
        previous = OnScreen(form);
    }
}

// Shown scaled, the view is the window on the screen and its frames are paced.
TEST(FramePacing, TheScaledViewOnceOnScreenShowsWhatAFreshPaintShows) {
    TempDir dir;
    TestServer server(dir.path());
    server.SetPump([] { QApplication::processEvents(); });
    TForm1 form(ConfigIn(dir));
    ScaledWindow view(form, 1.5);
    form.Pacer().Pace(&view);
    form.show();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(view) == Fresh(view); }));
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE("burst " + std::to_string(n));
        const QImage before = Fresh(view);
        for (const OutRecord& r : Burst(n))
            ASSERT_TRUE(server.SendRecord(r.id, r.value, r.descriptor));
        ASSERT_NE(Fresh(view), before);
        EXPECT_TRUE(PumpUntil([&] { return OnScreen(view) == Fresh(view); }));
    }
}

}  // namespace
}  // namespace tb::test
