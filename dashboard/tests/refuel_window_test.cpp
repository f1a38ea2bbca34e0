// SPDX-License-Identifier: GPL-3.0-or-later
// A refuel as the driver enters it in the main window, with the store on
// disk: counted once as typed however the dialog is opened and left, and
// kept by the store, with a note in the window, while no cycle can apply it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>

#include "cp1251.h"
#include "mask_edit.h"
#include "parameter_record.h"
#include "temp_dir.h"
#include "text_field.h"
#include "unit1.h"
#include "unit2.h"

namespace tb::test {
namespace {

std::string Slurp(const std::string& path) {
    return ReadWholeFile(path).value_or("");
}

// The main window and its dialog wired as the program wires them, on a store
// in a temporary folder and no server: the link is down until records are
// given to the logic.
class Dashboard {
  public:
    explicit Dashboard(const TempDir& dir) {
        DashboardConfig c;
        c.linkDirectory = dir.path();
        c.storePath = dir.file("rashod.ini");
        form = std::make_unique<TForm1>(c);
        form->Timer1().stop();
        form2 = std::make_unique<TForm2>(
            form->Report(), [this](double litres) { form->Logic().SetPendingRefuel(litres); });
        form2->OnFullTank([this] { form->Logic().SetPendingRefuel(kTankCapacity, true); });
        form->SetRefuelDialog(form2.get());
        form->show();
        QApplication::processEvents();
    }
    ~Dashboard() {
        form->SetRefuelDialog(nullptr);
        form2.reset();
        form.reset();
    }

    // "Заправка" pressed, then what the driver does in the dialog.
    void Refuel(const std::function<void(TForm2&)>& inDialog) {
        QTimer::singleShot(0, [this, inDialog] {
            inDialog(*form2);
            if (form2->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                form2->reject();
            }
        });
        form->Button("Button10")->click();
    }
    // Records that run two trip cycles (the engine stopped), the second
    // showing the level the first left: the link is up.
    void Cycle() {
        for (int i = 0; i < 2; ++i) {
            for (const auto& [id, value] :
                 std::initializer_list<std::pair<std::uint32_t, std::string>>{
                     {11, "0"}, {86, "0"}, {131, "0"}, {87, std::to_string(++engineTime_)}}) {
                const auto data = EncodeParameterRecord(value, "x,y");
                form->Logic().HandleRecord(id, data.data(), data.size());
            }
        }
        QApplication::processEvents();
    }
    QString Level() { return form->Field("Label89")->text(); }
    bool NoteShown() { return form->RefuelNote() && form->RefuelNote()->isVisible(); }

    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm2> form2;

  private:
    int engineTime_ = 0;
};

void TypeAndPress(TForm2& d, const char* keys, Qt::Key key) {
    d.MaskEdit1->setFocus();
    d.MaskEdit1->selectAll();
    QTest::keyClick(d.MaskEdit1, Qt::Key_Delete);
    d.MaskEdit1->home(false);
    QTest::keyClicks(d.MaskEdit1, keys);
    QTest::keyClick(d.MaskEdit1, key);
}

void PressOnly(TForm2& d, Qt::Key key) {
    QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, key);
}

// Tank at 5 l, 10 l entered with Enter: 15 l. The dialog opened again and
// Enter pressed at once, or Esc, or its close box: still 15 l.
TEST(RefuelInTheWindow, EnterAfterARefuelDoesNotAddItAgain) {
    TempDir dir;
    std::ofstream(dir.file("rashod.ini"), std::ios::binary) << "[TripTank]\r\nFuelLevel=5\r\n";
    Dashboard d(dir);
    d.Cycle();
    ASSERT_EQ(d.Level(), "5");
    d.Refuel([](TForm2& f) { TypeAndPress(f, "10", Qt::Key_Return); });
    d.Cycle();
    EXPECT_EQ(d.Level(), "15");
    const struct {
        const char* how;
        std::function<void(TForm2&)> leave;
    } ways[] = {
        {"Enter", [](TForm2& f) { PressOnly(f, Qt::Key_Return); }},
        {"Esc", [](TForm2& f) { PressOnly(f, Qt::Key_Escape); }},
        {"Esc after typing", [](TForm2& f) {
             TypeAndPress(f, "7", Qt::Key_Escape);
             PressOnly(f, Qt::Key_Escape);
         }},
        {"the close box", [](TForm2& f) {
             QTest::mouseClick(&f, Qt::LeftButton, {}, f.CloseBox().center());
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.how);
        d.Refuel(w.leave);
        d.Cycle();
        EXPECT_EQ(d.Level(), "15");
    }
    EXPECT_EQ(Slurp(dir.file("rashod.ini")).find("PendingRefuel"), std::string::npos);
}

// 3 l entered with the link down, then "Закрыть": the window says the refuel
// is not counted yet, the store keeps it, and the next start applies it once
// when the link comes.
TEST(RefuelInTheWindow, ARefuelEnteredWhileTheLinkIsDownIsToldAndKeptAcrossARestart) {
    TempDir dir;
    std::ofstream(dir.file("rashod.ini"), std::ios::binary) << "[TripTank]\r\nFuelLevel=5\r\n";
    {
        Dashboard d(dir);
        EXPECT_FALSE(d.NoteShown());
        d.Refuel([](TForm2& f) { TypeAndPress(f, "3", Qt::Key_Return); });
        ASSERT_TRUE(d.NoteShown());
        EXPECT_EQ(d.form->RefuelNote()->text(),
                  QString::fromUtf8("Заправка 3 л\nещё не учтена"));
        EXPECT_NE(Slurp(dir.file("rashod.ini")).find("PendingRefuel=3\r\n"), std::string::npos);
        d.form->Button("Button7")->click();
        EXPECT_FALSE(d.form->isVisible());
    }
    Dashboard again(dir);
    EXPECT_TRUE(again.NoteShown());
    again.Cycle();
    EXPECT_EQ(again.Level(), "8");
    EXPECT_FALSE(again.NoteShown());
    again.Cycle();
    EXPECT_EQ(again.Level(), "8");
    EXPECT_EQ(Slurp(dir.file("rashod.ini")), "[TripTank]\r\nFuelLevel=8\r\n");
}

}  // namespace
}  // namespace tb::test
