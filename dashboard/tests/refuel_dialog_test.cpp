// Form2: what each way out of the dialog leaves in the pending refuel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "cp1251.h"
#include "error_report.h"
#include "mask_edit.h"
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
    // The callback writes to this fixture's pending, so the value a test sees is the one the
    // dialog handed over.
    RefuelDialog() : form2(reports, [this](double litres) { pending = litres; }) { Open(); }

    void Open() {
        form2.show();
        // Focus checks need an active window: QApplication::focusWidget() is null while none of
        // the application's windows has the focus. The events are then processed so that showing
        // and activation have taken effect before a test types.
        form2.activateWindow();
        QApplication::processEvents();
    }
    // Replaces the entry as the driver types it.
    void Type(const char* keys) {
        // Select all and Delete blank every cell of the mask, and home(false) puts the cursor on
        // the first cell without selecting. Keys therefore fill from the left: "7" gives "7*", and
        // an empty string leaves "**".
        form2.MaskEdit1->setFocus();
        form2.MaskEdit1->selectAll();
        QTest::keyClick(form2.MaskEdit1, Qt::Key_Delete);
        form2.MaskEdit1->home(false);
        QTest::keyClicks(form2.MaskEdit1, keys);
    }

    // The order of these members matters: form2 works with reports and its callback writes to
    // pending, so both are built before it and destroyed after it.
    NotedReports reports;
    // Empty means that no refuel was handed over, which differs from a refuel of 0 litres.
    std::optional<double> pending;
    TForm2 form2;
};

TEST_F(RefuelDialog, ControlsSitWhereTheDialogPutsThem) {
    EXPECT_EQ(form2.windowTitle(), QString::fromUtf8("Новая заправка"));
    EXPECT_EQ(form2.size(), QSize(134, 111));
    EXPECT_EQ(form2.Label1->geometry(), QRect(8, 8, 83, 13));
    EXPECT_EQ(form2.MaskEdit1->geometry(), QRect(8, 32, 25, 21));
    EXPECT_EQ(form2.Button1->geometry(), QRect(48, 32, 75, 25));
    EXPECT_EQ(form2.Button2->geometry(), QRect(8, 72, 113, 25));
    EXPECT_EQ(form2.Button1->text(), QString::fromUtf8("Готово"));
    EXPECT_EQ(form2.Button2->text(), QString::fromUtf8("Полный бак"));
    // A blank cell is shown as '*' but comes back from EntryText() as a space, so the same entry
    // reads "0*" on screen and "0 " in code.
    EXPECT_EQ(form2.MaskEdit1->displayText(), "0*");
    EXPECT_EQ(form2.MaskEdit1->EntryText(), "0 ");
    EXPECT_EQ(form2.Button1->nextInFocusChain(), form2.MaskEdit1);
    EXPECT_EQ(form2.MaskEdit1->nextInFocusChain(), form2.Button2);
}

TEST_F(RefuelDialog, DoneTakesTheEntryWithItsBlanks) {
    // The mask has two cells: the third key of "365" is dropped and 36 is taken. A blank second
    // cell is no obstacle, so "7*" counts as 7.
    struct Case {
        const char* keys;
        const char* shown;
        double litres;
    } cases[] = {{"25", "25", 25}, {"7", "7*", 7}, {"0", "0*", 0}, {"365", "36", 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Without the reset, a click that handed nothing over could pass on the value of the
        // previous case. The dialog must also be reopened, because that case's click closed it.
        pending.reset();
        Open();
        Type(c.keys);
        EXPECT_EQ(form2.MaskEdit1->displayText(), c.shown);
        form2.Button1->click();
        EXPECT_EQ(pending, c.litres);
        EXPECT_FALSE(form2.isVisible());
        EXPECT_EQ(form2.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(reports.messages.empty());
}

TEST_F(RefuelDialog, FullTankIs36WhateverTheEntry) {
    // The entry has to be valid even though its value is not used: a blank first digit makes this
    // button refuse as well.
    Type("5");
    form2.Button2->click();
    EXPECT_EQ(pending, 36);
    EXPECT_FALSE(form2.isVisible());
}

// Only "Полный бак" is told as a full tank, after its litres, so the main
// window can tell it from an entry of 36.
TEST_F(RefuelDialog, OnlyFullTankIsToldAsAFullTank) {
    std::vector<std::string> told;
    form2.OnFullTank([&] { told.push_back("full after " + std::to_string(pending.value_or(-1))); });
    // Typing 36 gives the same litres as a full tank, so the notification is the one thing that
    // separates the two ways out.
    Type("36");
    form2.Button1->click();
    EXPECT_TRUE(told.empty());
    Open();
    form2.Button2->click();
    // The callback formats a double, so the expected text is built with std::to_string(36.0),
    // which gives "36.000000" and not "36".
    EXPECT_EQ(told, std::vector<std::string>{"full after " + std::to_string(36.0)});
}

TEST_F(RefuelDialog, ClosingByTheFrameLeavesThePendingRefuelAndKeepsTheText) {
    Type("12");
    // Closing the window this way runs neither button: the callback is not called, and the typed
    // "12" is still in the entry at the next opening.
    form2.close();
    EXPECT_FALSE(pending.has_value());
    EXPECT_FALSE(form2.isVisible());
    Open();
    EXPECT_EQ(form2.MaskEdit1->displayText(), "12");
}

TEST_F(RefuelDialog, BlankFirstDigitIsRefusedByBothButtonsAndByEnter) {
    Type("");
    // The refusals below depend on the first cell really being blank, so the test stops here if
    // typing left anything in it.
    ASSERT_EQ(form2.MaskEdit1->displayText(), "**");
    form2.Button1->click();
    form2.Button2->click();
    QTest::keyClick(form2.MaskEdit1, Qt::Key_Return);
    EXPECT_FALSE(pending.has_value());
    EXPECT_TRUE(form2.isVisible());
    // Three attempts, two clicks and one Return, must give one message each. A second report for
    // the same attempt would show up here as a larger count.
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
    // The accepted 4 becomes the text that Escape returns to later, so the test has no meaning
    // unless this first round worked.
    ASSERT_EQ(pending, 4);
    Open();
    Type("");
    QTest::keyClick(form2.MaskEdit1, Qt::Key_Escape);
    // Escape brings back "4*" in place of the blanked entry. The next click then finds a valid
    // first digit, which is why no refusal is recorded at the end.
    EXPECT_EQ(form2.MaskEdit1->displayText(), "4*");
    EXPECT_TRUE(form2.isVisible());
    form2.Button1->click();
    EXPECT_EQ(pending, 4);
    EXPECT_TRUE(reports.messages.empty());
}

// Enter is "Готово" wherever the focus is; a focused button must not take it
// over, and neither may the button after the entry in the focus chain.
TEST_F(RefuelDialog, EnterTakesTheEntryWhateverHasTheFocus) {
    struct Case {
        const char* keys;
        const char* shown;
        double litres;
    } cases[] = {{"7", "7*", 7}, {"25", "25", 25}, {"0", "0*", 0}};
    QWidget* const focused[] = {form2.MaskEdit1, form2.Button1, form2.Button2};
    for (const Case& c : cases) {
        for (QWidget* target : focused) {
            // Return is the main key and Enter the one on the keypad; Qt reports them as different
            // keys, so both are tried for each entry and focus target.
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
                SCOPED_TRACE(std::string(c.keys) + " with the focus on " +
                             target->objectName().toStdString());
                pending.reset();
                Open();
                Type(c.keys);
                ASSERT_EQ(form2.MaskEdit1->displayText(), c.shown);
                // This has to follow Type(), which moves the focus to the entry itself.
                target->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
                ASSERT_EQ(QApplication::focusWidget(), target);
                // In a QDialog a focused auto-default push button normally becomes the default
                // one, and Enter would then press it. Button1 must stay the default even while
                // Button2 has the focus.
                EXPECT_TRUE(form2.Button1->isDefault());
                EXPECT_FALSE(form2.Button2->isDefault());
                QTest::keyClick(target, key);
                EXPECT_EQ(pending, c.litres);
                EXPECT_FALSE(form2.isVisible());
            }
        }
    }
    EXPECT_TRUE(reports.messages.empty());
}

// The dialog has no cancel button: Esc only ever abandons a change to the
// entry, and the dialog stays open whatever has the focus.
TEST_F(RefuelDialog, EscapeNeverClosesTheDialog) {
    QWidget* const focused[] = {form2.MaskEdit1, form2.Button1, form2.Button2};
    for (QWidget* target : focused) {
        SCOPED_TRACE(target->objectName().toStdString());
        Open();
        target->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // QDialog closes on Escape by default, so the key is sent plain, with Shift and plain
        // again to show that no repetition gets through.
        QTest::keyClick(target, Qt::Key_Escape);
        QTest::keyClick(target, Qt::Key_Escape, Qt::ShiftModifier);
        QTest::keyClick(target, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(form2.isVisible());
        EXPECT_EQ(form2.MaskEdit1->displayText(), "0*");
    }
    Type("9");
    QTest::keyClick(form2.MaskEdit1, Qt::Key_Escape);
    EXPECT_EQ(form2.MaskEdit1->displayText(), "0*");
    // The first Escape has already restored "0*", so this one has nothing left to undo and still
    // must not close the window.
    QTest::keyClick(form2.MaskEdit1, Qt::Key_Escape);
    EXPECT_TRUE(form2.isVisible());
    EXPECT_FALSE(pending.has_value());
    EXPECT_TRUE(reports.messages.empty());
}

TEST_F(RefuelDialog, AnUntouchedEntryIsTakenAsItIs) {
    form2.Button1->click();
    // The initial "0*" is a valid entry: pending receives 0 and does not stay empty.
    EXPECT_EQ(pending, 0);
}

}  // namespace
}  // namespace tb::test
