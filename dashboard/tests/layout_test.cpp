// SPDX-License-Identifier: GPL-3.0-or-later
// The four-trip layout table held against the live window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QValueAxis>

#include "area_chart.h"
#include "bar.h"
#include "fonts.h"
#include "form_view.h"
#include "layout.h"
#include "layout_check.h"
#include "temp_dir.h"
#include "text_field.h"
#include "unit1.h"

namespace tb::test {
namespace {

// Checks the four-trip window against its table and against numbers written out by hand, then the
// fonts it draws with, and last the program's own form at start-up. The window tests share a
// fixture that builds and shows a form, and they read either the table rows, the live widgets or a
// grabbed picture. The font tests need no window and compare what a designed face name resolves to
// with the list of installed substitutes. All of them need a running QApplication.
QString Utf8(const std::string& s) {
    return QString::fromStdString(s);
}

// A new fixture is made for each test, so a moved window, a filled bar or a changed focus does not
// reach the next one. The form is already shown, and its events handled, when a test body starts.
class FourTripWindow : public ::testing::Test {
  protected:
    FourTripWindow() : form(FourTripLayout()) {
        form.show();
        QApplication::processEvents();
    }
    FormView form;
};

TEST_F(FourTripWindow, EveryControlHasItsPlaceSizeFaceAndInitialContent) {
    // The row check walks the table itself and cannot notice a row that is absent; the fixed count
    // does.
    ASSERT_EQ(form.Layout().controls.size(), 133u);
    ExpectWindowMatchesTable(form);
}

// Generated rows checked at a few places worked out by hand from the panels' L.
TEST_F(FourTripWindow, PanelRowsLandWhereTheirPanelPutsThem) {
    struct Case {
        const char* name;
        int left, top, width, height;
    } cases[] = {
        {"Bevel11", 776, 8, 130, 217},  {"Label97", 836, 144, 60, 35},
        {"Button8", 352, 184, 113, 33}, {"Button12", 784, 184, 115, 33},
        {"Bevel8", 768, 248, 106, 129}, {"Label84", 824, 352, 40, 23},
        {"Label63", 464, 312, 40, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ControlRow* r = form.Layout().Find(c.name);
        ASSERT_NE(r, nullptr);
        // The table row is compared, not the widget, because a live text field takes its size from
        // its text and not from the designed box.
        EXPECT_EQ(QRect(r->left, r->top, r->width, r->height),
                  QRect(c.left, c.top, c.width, c.height));
    }
    // These two read the live fields. The sums are the panel's left plus the offset inside it: 776
    // + 32 = 808 under Bevel11, 768 + 8 = 776 under Bevel8.
    EXPECT_EQ(form.Field("Label99")->pos(), QPoint(776 + 32, 128));
    EXPECT_EQ(form.Field("Label86")->pos(), QPoint(768 + 8, 336));
}

TEST_F(FourTripWindow, StartsWithOdHiddenAndStatusReadingLabel22) {
    EXPECT_FALSE(form.Control("Label35")->isVisible());
    // The caption really differs from the control's name here, and the test pins that text.
    EXPECT_EQ(form.Field("Label23")->text(), "Label22");
    // The colour is read from the inactive group by name, so the result does not depend on whether
    // the window has the focus.
    EXPECT_EQ(form.Field("Label35")->palette().color(QPalette::Inactive, QPalette::WindowText),
              QColor(255, 0, 0));
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("тестовая программка"));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.size(), QSize(1024, 600));
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
}

TEST_F(FourTripWindow, TabGoesThroughTheButtonsInTheirOrderFromClose) {
    const auto& order = form.Layout().tabOrder;
    ASSERT_EQ(order.size(), 12u);
    // focusWidget() is null while the application has no active window, so activation and its
    // events must come before the first check.
    form.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form.Button("Button7"));
    // The loop makes one step more than is needed to reach the last button: at i = 12 the index is
    // 12 % 12 = 0, so the final Tab must come back to the first entry.
    for (std::size_t i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The next round sends its key to this widget, so a lost focus has to stop the test here.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), Utf8(order[i % order.size()])) << i;
    }
}

TEST_F(FourTripWindow, CentredOnceWhenFirstShownThenMovedByTheLogic) {
    const QRect screen = form.screen()->geometry();
    // On a 1920 × 1080 screen this gives (448, 240). On one 800 wide the difference is negative,
    // (800 - 1024) / 2 = -112, and x is held at 0.
    EXPECT_EQ(form.pos(), QPoint(std::max(0, (screen.width() - 1024) / 2),
                                 std::max(0, (screen.height() - 600) / 2)));
    form.MoveWindow(0, 0);
    // Hiding and showing again must not centre the window a second time, or the position set by
    // MoveWindow would be lost.
    form.hide();
    form.show();
    EXPECT_EQ(form.pos(), QPoint(0, 0));
}

TEST_F(FourTripWindow, ScreenshotShowsRidgesAndBoxesAsOutlines) {
    QDir().mkpath(TRIPBOARD_ARTIFACTS_DIR);
    const QImage shot = form.grab().toImage();
    // Besides the window's size this fixes one image pixel per window unit, which the coordinates
    // below depend on.
    ASSERT_EQ(shot.size(), QSize(1024, 600));
    EXPECT_TRUE(shot.save(QString(TRIPBOARD_ARTIFACTS_DIR) + "/tripboard.png"));
    const QPalette& pal = form.palette();
    const QRgb light = pal.color(QPalette::Light).rgb();
    const QRgb dark = pal.color(QPalette::Dark).rgb();
    const QRgb face = pal.color(QPalette::Window).rgb();
    // Bevel9 at (784, 448), 89 × 97: a raised box.
    EXPECT_EQ(shot.pixel(784 + 40, 448), light);
    EXPECT_EQ(shot.pixel(784, 448 + 40), light);
    // The last row and column lie at size minus one: 448 + 97 - 1 = 448 + 96, and 784 + 89 - 1 =
    // 784 + 88.
    EXPECT_EQ(shot.pixel(784 + 40, 448 + 96), dark);
    EXPECT_EQ(shot.pixel(784 + 88, 448 + 40), dark);
    EXPECT_EQ(shot.pixel(784 + 10, 448 + 90), face);
    // Bevel2 at (184, 8), 145 × 97: a ridge, dark then light one pixel in.
    EXPECT_EQ(shot.pixel(184 + 70, 8), dark);
    EXPECT_EQ(shot.pixel(184 + 70, 9), light);
    // On the right edge the inner column is dark and the outermost, 184 + 145 - 1, is light, so
    // from left to right the order is again dark, then light.
    EXPECT_EQ(shot.pixel(184 + 143, 8 + 60), dark);
    EXPECT_EQ(shot.pixel(184 + 144, 8 + 60), light);
    EXPECT_EQ(shot.pixel(184 + 130, 8 + 90), face);
}

// Themed bars all draw in one blue: the one the logic asks ProgressBar1 for
// at a normal engine temperature, so that bar does not stand out from the rest.
TEST_F(FourTripWindow, ThemedBarsShareTheLogicsBlue) {
    const char* bars[] = {"ProgressBar1", "ProgressBar2", "ProgressBar3", "ProgressBar4",
                          "ProgressBar5"};
    const auto filled = [&](const char* name) {
        Bar* b = form.BarControl(name);
        // At its maximum the fill covers the middle of the bar whatever its orientation, so the
        // centre pixel shows the fill colour.
        b->SetPosition(b->maximum());
        const QImage img = b->grab().toImage();
        return QColor(img.pixel(img.width() / 2, img.height() / 2));
    };
    // The first pass reads the bars as built, the second after a colour request to ProgressBar1
    // alone; the answer must be the same for all five both times.
    for (bool requested : {false, true}) {
        if (requested) {
            form.SetBarColor("ProgressBar1", 0x00FF0000);
        }
        for (const char* name : bars) {
            SCOPED_TRACE(std::string(name) + (requested ? " after the request" : ""));
            EXPECT_EQ(filled(name), QColor(0, 0, 255));
        }
    }
}

// The segment face has no Cyrillic and only some letters: every text an LED
// field can show must be drawn by the face that stands in for it.
TEST(Fonts, LedFaceDrawsEveryTextAnLedFieldCanShow) {
    const QFont led = FaceFont(kLedFace, 30);
    // A QFont fills missing letters from other families, which would hide a gap. QRawFont stands
    // for one physical face, so supportsCharacter answers for that face only.
    const QRawFont raw = QRawFont::fromFont(led);
    ASSERT_TRUE(raw.isValid());
    // QFontInfo reports the family actually matched, not the one asked for.
    EXPECT_TRUE(InstalledSubstitutes(kLedFace).contains(QFontInfo(led).family()))
        << QFontInfo(led).family().toStdString();
    for (QChar c : QStringLiteral("0123456789.-*E od NPLDRS 4/D")) {
        EXPECT_TRUE(raw.supportsCharacter(c)) << char(c.unicode());
    }
}

TEST(Fonts, CaptionAndNarrowFacesDrawCyrillic) {
    for (const char* face : {kSansFace, kNarrowFace}) {
        SCOPED_TRACE(face);
        const QFont f = FaceFont(face, 20);
        EXPECT_TRUE(InstalledSubstitutes(face).contains(QFontInfo(f).family()));
        const QRawFont raw = QRawFont::fromFont(f);
        for (QChar c : QStringLiteral("АБВДЖЗИКЛПРСЮЯабвдлмпрся")) {
            // The failing letter is printed as its code number, since a Cyrillic one does not fit
            // into a char.
            EXPECT_TRUE(raw.supportsCharacter(c)) << int(c.unicode());
        }
    }
}

// Drawing names the installed face directly; it must be the face, size and
// width the designed name resolves to.
TEST(Fonts, InstalledFontIsTheFaceTheDesignedNameGets) {
    for (const char* face : {kLedFace, kNarrowFace, kSansFace}) {
        SCOPED_TRACE(face);
        QFont designed = FaceFont(face, 30);
        // Strike-out is switched on so that the test can see it carried over to the font used for
        // drawing.
        designed.setStrikeOut(true);
        const QFont drawn = InstalledFont(designed);
        EXPECT_EQ(drawn.family(), InstalledSubstitutes(face).value(0));
        EXPECT_EQ(QFontInfo(drawn).family(), QFontInfo(designed).family());
        EXPECT_EQ(drawn.pixelSize(), 30);
        EXPECT_EQ(drawn.stretch(), designed.stretch());
        EXPECT_TRUE(drawn.strikeOut());
        // The LED sample keeps to characters that face has; Cyrillic would be measured in some
        // fallback face instead.
        const QString text = QString::fromUtf8(face == kLedFace ? "0123.4-5*E od" : "Расход 12");
        EXPECT_EQ(QFontMetrics(drawn).horizontalAdvance(text),
                  QFontMetrics(designed).horizontalAdvance(text));
    }
    const QFont other = FaceFont("No Such Face", 11);
    // With no substitute known, the font must come back unchanged.
    EXPECT_EQ(InstalledFont(other), other);
}

TEST(Fonts, AMissingFaceFallsBackToAnInstalledOne) {
    // An unknown name has no substitutes, yet Qt's own matching must still end at a usable face.
    EXPECT_TRUE(InstalledSubstitutes("No Such Face").isEmpty());
    const QFont f = FaceFont("No Such Face", 11);
    EXPECT_FALSE(QFontInfo(f).family().isEmpty());
    EXPECT_TRUE(QRawFont::fromFont(f).isValid());
}

// The program's own window at start-up, before the first record.
TEST(StartUp, PlaceholdersKeepTheirBoxesAndNoneLiesOverAChart) {
    // Declared before the form, the directory is destroyed after it and so outlasts the form's use
    // of the link directory and store path.
    TempDir dir;
    DashboardConfig config;
    config.linkDirectory = dir.path();
    config.storePath = dir.file("rashod.ini");
    TForm1 form(config);
    ExpectStartUpScreenKeepsTheChartsClear(form, "tripboard-startup.png");
}

}  // namespace
}  // namespace tb::test
