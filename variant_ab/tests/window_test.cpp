// SPDX-License-Identifier: GPL-3.0-or-later
// The two-trip layout table held against the live window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <QValueAxis>

#include "area_chart.h"
#include "bar.h"
#include "colors.h"
#include "form_view.h"
#include "layout_check.h"
#include "layout_two_trip.h"
#include "temp_dir.h"
#include "text_field.h"
#include "two_trip.h"
#include "unit1.h"

namespace tb::test {
namespace {

// Holds the live Qt window built from the two-trip layout against its table and against positions,
// texts and colours worked out separately. Each fixture test gets a fresh FormView, shown and with
// its pending events processed before the body runs, so geometry and focus are read from a window
// already on display. Expectations are checked on layout rows, on the widgets themselves and on
// pixels of a grabbed image. The start-up test stands apart: it builds a whole TForm1 from a
// configuration instead of using the fixture.
class TwoTripWindow : public ::testing::Test {
  protected:
    TwoTripWindow() : form(TwoTripLayout()) {
        form.show();
        QApplication::processEvents();
    }
    FormView form;
};

TEST_F(TwoTripWindow, EveryControlHasItsPlaceSizeFaceAndInitialContent) {
    // The table must hold 115 rows, so adding or dropping a control means changing this count too.
    ASSERT_EQ(form.Layout().controls.size(), 133u - 18u);
    ExpectWindowMatchesTable(form);
    const QRect client(0, 0, 1024, 600);
    for (const ControlRow& r : form.Layout().controls) {
        const QWidget* w = form.Control(r.name);
        ASSERT_NE(w, nullptr) << r.name;
        EXPECT_TRUE(client.contains(w->geometry())) << r.name << " at " << w->x() << "," << w->y();
    }
}

TEST_F(TwoTripWindow, HasNoTripCAndDAndNoSpeedGauges) {
    for (const char* name :
         {"Label102", "Label103", "ProgressBar4", "ProgressBar5", "Bevel10", "Bevel11", "Button11",
          "Button12", "Label36", "Label92", "Label95", "Label97", "Label100"}) {
        EXPECT_EQ(form.Control(name), nullptr) << name;
    }
}

// Rows checked at places worked out by hand from the panels' corners.
TEST_F(TwoTripWindow, PanelRowsLandWhereTheirPanelPutsThem) {
    // Coordinates are relative to the window, with the panel's corner already added: Label84 at
    // 720, 376 is 16 right of and 88 below Bevel8's corner at 704, 288.
    struct Case {
        const char* name;
        int left, top, width, height;
    } cases[] = {
        {"Bevel4", 560, 8, 130, 217},   {"Label53", 565, 72, 115, 31},
        {"Button8", 424, 184, 113, 33}, {"Button9", 568, 184, 115, 33},
        {"Bevel8", 704, 288, 106, 129}, {"Label84", 720, 376, 80, 21},
        {"Label68", 568, 480, 80, 21},  {"Label49", 21, 456, 235, 62},
        {"Chart1", 263, 304, 257, 137}, {"Label40", 1000, 464, 16, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ControlRow* r = form.Layout().Find(c.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(QRect(r->left, r->top, r->width, r->height),
                  QRect(c.left, c.top, c.width, c.height));
    }
    // From here the widgets are checked, not the rows. Each sum is a panel corner plus an offset,
    // so Label57 must stand at x = 448.
    EXPECT_EQ(form.Field("Label57")->pos(), QPoint(416 + 32, 160));
    EXPECT_EQ(form.Field("Label87")->pos(), QPoint(704 + 16, 288 + 72));
    EXPECT_EQ(form.Field("Label28")->pos(), QPoint(134, 520));
    EXPECT_EQ(form.Field("Label28")->text(), QString::fromUtf8("Средний расход, л/100км"));
    // The trailing space is part of the expected text.
    EXPECT_EQ(form.Field("Label44")->text(), QString::fromUtf8("Двигатель "));
    // pixelSize() gives -1 for a font sized in points, so the face must be set in pixels.
    EXPECT_EQ(form.Field("Label49")->font().pixelSize(), 60);
}

TEST_F(TwoTripWindow, TabGoesThroughTheButtonsInNumberOrderFromSave) {
    // Without an active window focusWidget() is null, so the activation has to be processed before
    // focus is read.
    form.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form.Button("Button1"));
    // The name wraps at the end: i = 1 expects Button2, i = 9 Button10, and i = 10 Button1 again.
    for (int i = 1; i <= 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString("Button%1").arg(i % 10 + 1));
    }
}

TEST_F(TwoTripWindow, OnlyTheConsumptionChartHasWalls) {
    EXPECT_TRUE(form.Chart("Chart1")->chart()->isPlotAreaBackgroundVisible());
    EXPECT_FALSE(form.Chart("Chart2")->chart()->isPlotAreaBackgroundVisible());
    EXPECT_EQ(form.Chart("Chart1")->Background(), FromBgr(0x00D8E9EC));
    EXPECT_TRUE(form.Chart("Chart2")->MouseZoom());
    EXPECT_FALSE(form.Chart("Chart1")->MouseZoom());
}

TEST_F(TwoTripWindow, ScreenshotShowsTheRequestedBarColours) {
    form.SetBarPosition("ProgressBar1", 120);
    // Colours carry red in the low byte: 0x000000FF must come out red and 0x00FF0000 blue.
    form.SetBarColor("ProgressBar1", 0x000000FF);
    form.SetBarPosition("ProgressBar2", 120);
    form.SetBarColor("ProgressBar2", 0x00FF0000);
    // Twenty points from x = 3 to 60, with heights cycling through 6, 7, 8, 5; they appear in the
    // saved picture, but no check reads them.
    for (double x = 1; x <= 20; ++x) {
        form.AddSeriesPoint("Series1", 3 * x, 5 + (static_cast<int>(x) % 4), 0x00FF0000);
    }
    QApplication::processEvents();
    // QImage::save() does not create directories, so the folder must exist first.
    QDir().mkpath(TRIPBOARD_ARTIFACTS_DIR);
    const QImage shot = form.grab().toImage();
    // grab() returns device pixels, so this needs a scale factor of 1, as do the sample points
    // below.
    ASSERT_EQ(shot.size(), QSize(1024, 600));
    EXPECT_TRUE(shot.save(QString(TRIPBOARD_ARTIFACTS_DIR) + "/tripboard-ab.png"));
    // The middle of each full bar, drawn in the style's shading of its colour.
    const QColor red(shot.pixel(24 + 20, 56 + 76));
    const QColor blue(shot.pixel(96 + 20, 56 + 76));
    EXPECT_TRUE(red.red() > 200 && red.green() < 60 && red.blue() < 60) << red.name().toStdString();
    EXPECT_TRUE(blue.blue() > 200 && blue.red() < 60 && blue.green() < 60)
        << blue.name().toStdString();
}

// The program's own window at start-up, before the first record.
TEST(StartUp, PlaceholdersKeepTheirBoxesAndNoneLiesOverAChart) {
    // Declared before the form, the directory outlives it; the link and store paths both point
    // inside.
    TempDir dir;
    DashboardConfig config;
    config.layout = TwoTripLayout();
    config.variant = TwoTripVariant();
    config.programName = "tripboard-ab";
    config.linkDirectory = dir.path();
    config.storePath = dir.file("rashod.ini");
    TForm1 form(config);
    ExpectStartUpScreenKeepsTheChartsClear(form, "tripboard-ab-startup.png");
}

}  // namespace
}  // namespace tb::test
