// SPDX-License-Identifier: GPL-3.0-or-later
// Bursts of records painted together: once a burst is painted the screen
// holds exactly what a fresh paint of the whole window gives, burst after
// burst, whatever was held back while the records arrived.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "folder_sync_fault.h"
#include "qt_app.h"
#include "scaled_window.h"
#include "temp_dir.h"
#include "test_server.h"
#include "text_field.h"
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

// The window on a test server in the test's own thread.
struct Dashboard {
    Dashboard() : server(dir.path()), form(ConfigIn(dir)) {
        server.SetPump([] { QApplication::processEvents(); });
    }
    TempDir dir;
    TestServer server;
    TForm1 form;
};

TEST(FramePacing, EachBurstOnceOnScreenShowsWhatAFreshPaintShows) {
    Dashboard dashboard;
    TestServer& server = dashboard.server;
    TForm1& form = dashboard.form;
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

// Counts the paints each widget of a window gets.
class Paints : public QObject {
  public:
    explicit Paints(QWidget& window) {
        for (QWidget* w : window.findChildren<QWidget*>())
            w->installEventFilter(this);
    }
    std::map<QWidget*, int> count;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++count[static_cast<QWidget*>(watched)];
        return false;
    }
};

// Records that come close together are one frame: twenty records within a
// few milliseconds, which change the same fields again and again, are
// painted once, each changed field once, in the plain and the scaled window.
TEST(FramePacing, TwentyRecordsInAFewMillisecondsAreOneFrame) {
    for (const double scale : {1.0, 0.78125}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        TempDir dir;
        TestServer server(dir.path());
        server.SetPump([] { QApplication::processEvents(); });
        TForm1 form(ConfigIn(dir));
        std::unique_ptr<ScaledWindow> view;
        if (scale != 1) {
            view = std::make_unique<ScaledWindow>(form, scale);
        }
        QWidget& shown = form;
        shown.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
        ASSERT_TRUE(PumpUntil([&] { return OnScreen(shown) == Fresh(shown); }));
        // A first moment (registration, the first trip cycle) out of the way.
        for (const OutRecord& r : Burst(0))
            ASSERT_TRUE(server.SendRecord(r.id, r.value, r.descriptor));
        ASSERT_TRUE(PumpUntil([&] { return OnScreen(shown) == Fresh(shown); }));
        // The next moments' records but the engine-time counter (no trip
        // cycle, no commit), and the speed again and again: twenty.
        std::vector<OutRecord> records;
        for (const OutRecord& r : Burst(1)) {
            if (r.id != 86)
                records.push_back(r);
        }
        for (int n = 0; records.size() < 20; ++n)
            records.push_back({1, std::to_string(40 + n), ""});
        std::map<QWidget*, int> painted;
        // The records must come as one burst (no gap the pacer takes for its
        // end) for the count to say anything; a machine too busy for that
        // gets another try.
        qint64 longestGap = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            Paints paints(form);
            QElapsedTimer sent;
            sent.start();
            longestGap = 0;
            for (OutRecord r : records) {
                r.value += std::to_string(attempt);
                const qint64 before = sent.nsecsElapsed();
                ASSERT_TRUE(server.SendRecord(r.id, r.value, r.descriptor));
                longestGap = std::max(longestGap, sent.nsecsElapsed() - before);
            }
            QTest::qWait(int(2 * FramePacer::kLongestHoldNs / 1'000'000));
            painted = paints.count;
            if (longestGap < FramePacer::kQuietNs / 2)
                break;
        }
        ASSERT_LT(longestGap, FramePacer::kQuietNs / 2);
        int most = 0;
        for (const auto& [w, n] : painted)
            most = std::max(most, n);
        EXPECT_EQ(most, 1);
        ASSERT_TRUE(form.Field("Label1"));
        EXPECT_GE(painted[form.Field("Label1")], 1);
        EXPECT_TRUE(OnScreen(shown) == Fresh(shown));
    }
}

// What the screen showed, against a fresh paint, while the store flushed.
std::vector<bool> shownWhileFlushing;
QWidget* flushedWindow = nullptr;

// A slow card (every flush 150 ms): the trip cycle's durable commit takes
// hundreds of milliseconds on the window's thread. What the window received
// before it (the moment's readings, and what the cycle itself shows) is on
// the screen before the commit's first flush, once a commit has shown itself
// slow, and the server's answer still comes after the commit. The dashboard
// takes in a moment's records as it does from a real server, one after
// another without going back to its event loop, so nothing it was asked to
// paint has been painted when the commit starts (the overdrive-off mark,
// hidden and shown in turn, among it).
void ExpectEveryFlushToFindTheMomentOnScreen(TestServer& server, TForm1& form, QWidget& shown) {
    flushedWindow = &shown;
    shownWhileFlushing.clear();
    DelayEveryFlush(150, [] {
        if (shownWhileFlushing.size() < 64)
            shownWhileFlushing.push_back(OnScreen(*flushedWindow) == Fresh(*flushedWindow));
    });
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE("moment " + std::to_string(n));
        // Between moments the dashboard waits in its event loop.
        QTest::qWait(100);
        server.SetPump([&form] { form.Link().OnReadable(); });
        shownWhileFlushing.clear();
        // The moment's readings, then the engine-time counter, which runs the
        // trip cycle; its answer waits for the commit.
        for (const OutRecord& r : Burst(n))
            ASSERT_TRUE(server.SendRecord(r.id, r.value, r.descriptor));
        QElapsedTimer answered;
        answered.start();
        ASSERT_TRUE(server.SendRecord(87, std::to_string(100 + n), ""));
        EXPECT_GE(answered.elapsed(), 150);
        server.SetPump([] { QApplication::processEvents(); });
        ASSERT_FALSE(shownWhileFlushing.empty());
        // The first commit is taken as slow until measured, so every one is.
        for (std::size_t i = 0; i < shownWhileFlushing.size(); ++i)
            EXPECT_TRUE(shownWhileFlushing[i]) << "flush " << i;
    }
    DelayEveryFlush(0, nullptr);
}

TEST(FramePacing, ASlowCommitHoldsBackNoChangeReceivedBeforeIt) {
    Dashboard dashboard;
    dashboard.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard.form));
    ExpectEveryFlushToFindTheMomentOnScreen(dashboard.server, dashboard.form, dashboard.form);
}

// Drawn scaled, the window's frames are paced as the designed window's; at
// the scales of common car screens too (800 x 480 and 1920 x 1080 fitted),
// where the designed pixels do not end on the screen's.
class ScaledFramePacing : public ::testing::TestWithParam<double> {
  protected:
    ScaledFramePacing() : server(dir.path()), form(ConfigIn(dir)), view(form, GetParam()) {
        server.SetPump([] { QApplication::processEvents(); });
        form.show();
    }
    void SetUp() override { ASSERT_TRUE(QTest::qWaitForWindowExposed(&form)); }

    TempDir dir;
    TestServer server;
    TForm1 form;
    ScaledWindow view;
};

INSTANTIATE_TEST_SUITE_P(, ScaledFramePacing, ::testing::Values(1.5, 0.78125, 1.8));

TEST_P(ScaledFramePacing, TheScaledWindowOnceOnScreenShowsWhatAFreshPaintShows) {
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(form) == Fresh(form); }));
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE("burst " + std::to_string(n));
        const QImage before = Fresh(form);
        for (const OutRecord& r : Burst(n))
            ASSERT_TRUE(server.SendRecord(r.id, r.value, r.descriptor));
        ASSERT_NE(Fresh(form), before);
        EXPECT_TRUE(PumpUntil([&] { return OnScreen(form) == Fresh(form); }));
    }
}

// With --fit the window covers the whole screen and the design lies centred
// in it, at a fraction of a pixel from its margins: they too are as a fresh
// paint leaves them after every burst.
TEST_P(ScaledFramePacing, TheFittedWindowWithItsMarginsShowsWhatAFreshPaintShows) {
    form.resize(form.size() + QSize(7, 11));
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(form) == Fresh(form); }));
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE("burst " + std::to_string(n));
        for (const OutRecord& r : Burst(n))
            ASSERT_TRUE(server.SendRecord(r.id, r.value, r.descriptor));
        EXPECT_TRUE(PumpUntil([&] { return OnScreen(form) == Fresh(form); }));
    }
    // The margins in the window's face colour.
    const QImage shown = OnScreen(form);
    const QRgb face = form.palette().color(QPalette::Button).rgb();
    for (const QPoint at : {QPoint(0, 0), QPoint(shown.width() - 1, shown.height() - 1),
                            QPoint(shown.width() / 2, 0), QPoint(0, shown.height() / 2)})
        EXPECT_EQ(shown.pixel(at), face) << at.x() << "," << at.y();
}

// A burst's frame drawn scaled draws the fields the burst changed and
// what touches them, as the plain window does: never a button, a caption or
// any other widget away from every change.
TEST_P(ScaledFramePacing, ABurstsFrameDrawsOnlyWhatLiesWhereTheWindowChanged) {
    for (const OutRecord& r : Burst(0))
        ASSERT_TRUE(server.SendRecord(r.id, r.value, r.descriptor));
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(form) == Fresh(form); }));
    const auto state = [&] {
        std::map<QWidget*, std::tuple<QString, QRect, bool>> out;
        for (TextField* f : form.findChildren<TextField*>())
            out[f] = {f->text(), f->QWidget::geometry(), f->isVisible()};
        return out;
    };
    const auto before = state();
    const QImage shown = OnScreen(form);
    std::map<QWidget*, int> painted;
    {
        // The screen's frames only, not the fresh paints compared with them.
        Paints paints(form);
        for (const OutRecord& r : Burst(1))
            ASSERT_TRUE(server.SendRecord(r.id, r.value, r.descriptor));
        ASSERT_TRUE(PumpUntil([&] { return OnScreen(form) != shown; }));
        QTest::qWait(int(FramePacer::kLongestHoldNs / 1'000'000));
        painted = paints.count;
    }
    EXPECT_TRUE(OnScreen(form) == Fresh(form));
    const auto after = state();
    // Where the window changed: every field whose text, place or showing
    // changed, and
    // the diagnostic pile, bars and charts the burst drew on.
    QRegion changed;
    for (const auto& [field, was] : before) {
        if (after.at(field) != was)
            changed += std::get<QRect>(was).united(std::get<QRect>(after.at(field)));
    }
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (painted.count(w) && !qobject_cast<TextField*>(w) &&
            !qobject_cast<QPushButton*>(w) && !w->inherits("tb::Bevel"))
            changed += w->geometry();
    }
    ASSERT_FALSE(changed.isEmpty());
    int buttons = 0;
    for (const auto& [w, n] : painted) {
        if (w->parentWidget() != &form)
            continue;
        SCOPED_TRACE(w->objectName().toStdString());
        // A neighbour within the few pixels a scaled edge reaches may be drawn.
        EXPECT_TRUE(changed.intersects(w->geometry().adjusted(-5, -5, 5, 5)));
        buttons += qobject_cast<QPushButton*>(w) != nullptr;
    }
    EXPECT_EQ(buttons, 0);
}

// The same drawn scaled.
TEST_P(ScaledFramePacing, ASlowCommitHoldsBackNoChangeReceivedBeforeIt) {
    ExpectEveryFlushToFindTheMomentOnScreen(server, form, form);
}

}  // namespace
}  // namespace tb::test
