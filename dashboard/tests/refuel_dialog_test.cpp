// SPDX-License-Identifier: GPL-3.0-or-later
// Form2: what each way out of the dialog adds to the pending refuel, and how
// the dialog follows the main window it opens over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cp1251.h"
#include "error_report.h"
#include "form_view.h"
#include "layout.h"
#include "mask_edit.h"
#include "scaled_window.h"
#include "unit2.h"

namespace tb::test {
namespace {

// Works the refuel dialog by clicks and key presses and checks what reaches pending, whether the
// window stays open and which messages were raised. The fixture gives form2 a report sink that
// stores messages instead of showing them, and a callback that writes the litres into pending, so
// both ends of the dialog can be read directly. Each test starts with the dialog already shown. A
// button that takes the entry closes it, so a further step has to call Open() first, and Type()
// then replaces whatever text the last round left.
struct NotedReports : ErrorReport {
    void Show(std::string_view message) override { messages.emplace_back(message); }
    std::vector<std::string> messages;
};

constexpr const char* kRefusal = "Invalid input value.  Use escape key to abandon changes.";

class RefuelDialog : public ::testing::Test {
  protected:
    RefuelDialog() : form2(reports, [this](double litres) { taken.push_back(litres); }) { Open(); }

    void Open() {
        form2.show();
        form2.activateWindow();
        QApplication::processEvents();
    }
    // Replaces the entry as the driver types it.
    void Type(const char* keys) {
        form2.MaskEdit1->setFocus();
        form2.MaskEdit1->selectAll();
        QTest::keyClick(form2.MaskEdit1, Qt::Key_Delete);
        form2.MaskEdit1->home(false);
        QTest::keyClicks(form2.MaskEdit1, keys);
    }
    void ClickCloseBox() {
        QTest::mouseClick(&form2, Qt::LeftButton, {}, form2.CloseBox().center());
        QApplication::processEvents();
    }

    NotedReports reports;
    std::vector<double> taken;  // every refuel the dialog gave, in order
    TForm2 form2;
};

TEST_F(RefuelDialog, ControlsSitWhereTheDialogPutsThem) {
    EXPECT_EQ(form2.windowTitle(), QString::fromUtf8("Новая заправка"));
    EXPECT_EQ(form2.Client()->size(), QSize(134, 111));
    EXPECT_EQ(form2.Label1->geometry(), QRect(8, 8, 83, 13));
    EXPECT_EQ(form2.MaskEdit1->geometry(), QRect(8, 32, 25, 21));
    EXPECT_EQ(form2.Button1->geometry(), QRect(48, 32, 75, 25));
    EXPECT_EQ(form2.Button2->geometry(), QRect(8, 72, 113, 25));
    EXPECT_EQ(form2.Button1->text(), QString::fromUtf8("Готово"));
    EXPECT_EQ(form2.Button2->text(), QString::fromUtf8("Полный бак"));
    EXPECT_EQ(form2.MaskEdit1->displayText(), "0*");
    EXPECT_EQ(form2.MaskEdit1->EntryText(), "0 ");
    EXPECT_EQ(form2.Button1->nextInFocusChain(), form2.MaskEdit1);
    EXPECT_EQ(form2.MaskEdit1->nextInFocusChain(), form2.Button2);
    // Its own frame: a border and a title strip with the close box, no
    // window manager's.
    EXPECT_TRUE(form2.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form2.Client()->geometry(), QRect(2, 20, 134, 111));
    EXPECT_EQ(form2.size(), QSize(138, 133));
    EXPECT_TRUE(QRect(0, 2, 138, 18).contains(form2.CloseBox()));
}

TEST_F(RefuelDialog, DoneTakesTheEntryWithItsBlanks) {
    struct Case {
        const char* keys;
        const char* shown;
        std::optional<double> litres;  // none: nothing added
    } cases[] = {{"25", "25", 25}, {"7", "7*", 7}, {"0", "0*", {}}, {"365", "36", 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        taken.clear();
        Open();
        Type(c.keys);
        EXPECT_EQ(form2.MaskEdit1->displayText(), c.shown);
        form2.Button1->click();
        EXPECT_EQ(taken, c.litres ? std::vector<double>{*c.litres} : std::vector<double>{});
        EXPECT_FALSE(form2.isVisible());
        EXPECT_EQ(form2.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(reports.messages.empty());
}

TEST_F(RefuelDialog, FullTankIs36WhateverTheEntry) {
    Type("5");
    form2.Button2->click();
    EXPECT_EQ(taken, std::vector<double>{36});
    EXPECT_FALSE(form2.isVisible());
}

// "Полный бак" is told as a full tank, instead of its litres, so the main
// window can tell it from an entry of 36 and counts it once.
TEST_F(RefuelDialog, OnlyFullTankIsToldAsAFullTank) {
    int fullTanks = 0;
    form2.OnFullTank([&] { ++fullTanks; });
    Type("36");
    form2.Button1->click();
    EXPECT_EQ(fullTanks, 0);
    EXPECT_EQ(taken, std::vector<double>{36});
    Open();
    form2.Button2->click();
    EXPECT_EQ(fullTanks, 1);
    EXPECT_EQ(taken, std::vector<double>{36});
}

// Each showing starts with the entry as first shown, so Enter on it adds
// nothing: a refuel is counted once, as typed, however often the dialog is
// opened and closed with Enter after it.
TEST_F(RefuelDialog, EnterOnTheNextShowingAddsNothingAgain) {
    Type("10");
    QTest::keyClick(form2.MaskEdit1, Qt::Key_Return);
    ASSERT_EQ(taken, std::vector<double>{10});
    for (QWidget* focused : {static_cast<QWidget*>(form2.Button1), static_cast<QWidget*>(form2.MaskEdit1)}) {
        Open();
        EXPECT_EQ(form2.MaskEdit1->displayText(), "0*");
        focused->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused, Qt::Key_Return);
        EXPECT_FALSE(form2.isVisible());
    }
    EXPECT_EQ(taken, std::vector<double>{10});
    EXPECT_TRUE(reports.messages.empty());
}

TEST_F(RefuelDialog, ClosingByTheCloseBoxAddsNothingAndTheNextShowingStartsAtNought) {
    Type("12");
    ClickCloseBox();
    EXPECT_TRUE(taken.empty());
    EXPECT_FALSE(form2.isVisible());
    EXPECT_EQ(form2.result(), QDialog::Rejected);
    Open();
    EXPECT_EQ(form2.MaskEdit1->displayText(), "0*");
}

TEST_F(RefuelDialog, BlankFirstDigitIsRefusedByBothButtonsAndByEnter) {
    Type("");
    ASSERT_EQ(form2.MaskEdit1->displayText(), "**");
    form2.Button1->click();
    form2.Button2->click();
    QTest::keyClick(form2.MaskEdit1, Qt::Key_Return);
    EXPECT_TRUE(taken.empty());
    EXPECT_TRUE(form2.isVisible());
    ASSERT_EQ(reports.messages.size(), 3u);
    for (const std::string& m : reports.messages) {
        EXPECT_EQ(m, kRefusal);
    }
    EXPECT_EQ(QApplication::focusWidget(), form2.MaskEdit1);
}

TEST_F(RefuelDialog, LeavingABlankFirstDigitPutsTheFocusBack) {
    Type("");
    QTest::keyClick(form2.MaskEdit1, Qt::Key_Tab);
    QApplication::processEvents();
    // Exactly one message is expected: putting the focus back into the entry must not raise the
    // refusal again.
    EXPECT_EQ(reports.messages, std::vector<std::string>{kRefusal});
    EXPECT_EQ(QApplication::focusWidget(), form2.MaskEdit1);
}

TEST_F(RefuelDialog, EscapeAbandonsTheChange) {
    Type("4");
    form2.Button1->click();
    ASSERT_EQ(taken, std::vector<double>{4});
    Open();
    Type("");
    QTest::keyClick(form2.MaskEdit1, Qt::Key_Escape);
    EXPECT_EQ(form2.MaskEdit1->displayText(), "0*");
    EXPECT_TRUE(form2.isVisible());
    form2.Button1->click();
    EXPECT_EQ(taken, std::vector<double>{4});
    EXPECT_TRUE(reports.messages.empty());
}

// Enter is "Готово" wherever the focus is; a focused button must not take it
// over, and neither may the button after the entry in the focus chain.
TEST_F(RefuelDialog, EnterTakesTheEntryWhateverHasTheFocus) {
    struct Case {
        const char* keys;
        const char* shown;
        std::optional<double> litres;
    } cases[] = {{"7", "7*", 7}, {"25", "25", 25}, {"0", "0*", {}}};
    QWidget* const focused[] = {form2.MaskEdit1, form2.Button1, form2.Button2};
    for (const Case& c : cases) {
        for (QWidget* target : focused) {
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
                SCOPED_TRACE(std::string(c.keys) + " with the focus on " +
                             target->objectName().toStdString());
                taken.clear();
                Open();
                Type(c.keys);
                ASSERT_EQ(form2.MaskEdit1->displayText(), c.shown);
                target->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
                ASSERT_EQ(QApplication::focusWidget(), target);
                EXPECT_TRUE(form2.Button1->isDefault());
                EXPECT_FALSE(form2.Button2->isDefault());
                QTest::keyClick(target, key);
                EXPECT_EQ(taken, c.litres ? std::vector<double>{*c.litres} : std::vector<double>{});
                EXPECT_FALSE(form2.isVisible());
            }
        }
    }
    EXPECT_TRUE(reports.messages.empty());
}

// Esc on an unchanged entry closes the dialog as its close box does,
// whatever has the focus; on a changed entry it first abandons the change.
TEST_F(RefuelDialog, EscapeOnAnUnchangedEntryClosesTheDialog) {
    QWidget* const focused[] = {form2.MaskEdit1, form2.Button1, form2.Button2};
    for (QWidget* target : focused) {
        SCOPED_TRACE(target->objectName().toStdString());
        Open();
        target->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QTest::keyClick(target, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(form2.isVisible());
        EXPECT_EQ(form2.result(), QDialog::Rejected);
    }
    Open();
    Type("9");
    QTest::keyClick(form2.MaskEdit1, Qt::Key_Escape);
    EXPECT_EQ(form2.MaskEdit1->displayText(), "0*");
    EXPECT_TRUE(form2.isVisible());
    QTest::keyClick(form2.MaskEdit1, Qt::Key_Escape);
    EXPECT_FALSE(form2.isVisible());
    EXPECT_TRUE(taken.empty());
    EXPECT_TRUE(reports.messages.empty());
}

TEST_F(RefuelDialog, AnUntouchedEntryAddsNothing) {
    form2.Button1->click();
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(form2.result(), QDialog::Accepted);
}

// Over a window drawn scaled, the dialog is drawn at the same scale and in
// the window's palette, centred on it; back over the designed window it is
// as designed again.
TEST_F(RefuelDialog, FollowsTheWindowsScalePaletteAndPlace) {
    form2.hide();
    FormView window(FourTripLayout());
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(0x18, 0x18, 0x18));
    window.setPalette(dark);
    form2.Follow(&window);
    for (double scale : {1.875, 0.78125, 1.0}) {
        SCOPED_TRACE(scale);
        std::unique_ptr<ScaledWindow> view;
        if (scale != 1) {
            view = std::make_unique<ScaledWindow>(window, scale);
        }
        window.show();
        window.move(0, 0);
        QApplication::processEvents();
        Open();
        EXPECT_DOUBLE_EQ(form2.Scale(), scale);
        auto scaled = [&](int n) { return int(std::lround(n * scale)); };
        EXPECT_EQ(form2.Client()->size(), QSize(scaled(134), scaled(111)));
        EXPECT_EQ(form2.MaskEdit1->geometry(),
                  QRect(scaled(8), scaled(32), scaled(25), scaled(21)));
        EXPECT_EQ(QFontInfo(form2.MaskEdit1->font()).pixelSize(), std::max(1, scaled(11)));
        EXPECT_EQ(form2.palette().color(QPalette::Window), QColor(0x18, 0x18, 0x18));
        const QRect drawn = DrawnRect(window);
        EXPECT_EQ(drawn.size(), QSize(scaled(1024), scaled(600)));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        if (screen.contains(drawn)) {
            EXPECT_LE(std::abs(form2.geometry().center().x() - drawn.center().x()), 1);
            EXPECT_LE(std::abs(form2.geometry().center().y() - drawn.center().y()), 1);
        } else {
            EXPECT_TRUE(screen.contains(form2.geometry())) << "kept on the screen";
        }
        form2.hide();
        window.hide();
    }
}

}  // namespace
}  // namespace tb::test
