// SPDX-License-Identifier: GPL-3.0-or-later
// The display-field model on the live widgets.
#include <gtest/gtest.h>

#include <QAreaSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QValueAxis>
#include <string>
#include <vector>

#include "area_chart.h"
#include "bar.h"
#include "colors.h"
#include "cp1251.h"
#include "cp1251_text.h"
#include "form_view.h"
#include "layout.h"
#include "text_field.h"

namespace tb::test {
namespace {

// Changes the four-trip window through setters that find a control by its name, then reads the
// live widget back to check its geometry, value, colour or pixels. The fixture builds and shows a
// new form for each test, so nothing carries over between tests. Where drawing is checked, plain
// QLabels are given the fields' own font, palette, alignment and geometry and serve as the
// reference picture. The chart tests feed points through the form and read the axis from the
// chart, and simulated drags show which chart reacts to the mouse. The code page test needs no
// window.
class Display : public ::testing::Test {
  protected:
    // The form has to be shown here because isVisible() on a control is true only while its
    // parents are visible too.
    Display() : form(FourTripLayout()) { form.show(); }
    FormView form;
};

TEST_F(Display, LongerTextGrowsLeftInRightAlignedFieldsAndRightInOthers) {
    TextField* right = form.Field("Label89");  // right edge 872
    form.SetText("Label89", "123456789.5");
    // The field sets its left edge to the right edge minus the text's width, so the sum stays at
    // 872 for the long text and for the single digit after it.
    EXPECT_EQ(right->x() + right->width(), 872);
    EXPECT_EQ(right->width(), QFontMetrics(right->font()).horizontalAdvance("123456789.5"));
    form.SetText("Label89", "1");
    EXPECT_EQ(right->x() + right->width(), 872);

    TextField* left = form.Field("Label20");
    form.SetText("Label20", "a much longer trouble-code line");
    // The left edge stays at 904 while the width passes 38, so all of the growth goes to the
    // right.
    EXPECT_EQ(left->x(), 904);
    EXPECT_GT(left->width(), 38);
}

TEST_F(Display, TextsArriveInWindows1251) {
    // SetText takes the text as code page bytes, so the UTF-8 literal is converted first; the
    // widget then holds it as Unicode.
    form.SetText("Label23", Utf8ToCp1251("Есть коннект"));
    EXPECT_EQ(form.Field("Label23")->text(), QString::fromUtf8("Есть коннект"));
    EXPECT_EQ(form.Field("Label23")->x() + form.Field("Label23")->width(), 1006);
}

// Every byte of the code page, alone and among figures and Cyrillic, reads as
// the converter reads the whole text (0x98, which the page leaves undefined,
// as U+FFFD).
TEST(Cp1251Texts, ReadAsTheConverterReadsTheWholeText) {
    auto converted = [](const std::string& t) {
        const std::string utf8 = Cp1251ToUtf8(t);
        // The length is passed explicitly because the text may contain a zero byte, which would
        // otherwise end the string early.
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    };
    std::string every;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Cp1251Text(one), converted(one)) << b;
        // Collects all 256 byte values in order, so that the same bytes are also checked as one
        // long mixed text.
        every += one;
    }
    // The last literal is written in two pieces because a hex escape takes in every hex digit that
    // follows, and 'a' is one.
    for (const std::string& t :
         {every, std::string(), std::string("12.5"), Utf8ToCp1251("Есть коннект"),
          Utf8ToCp1251("Нет коннекта 0133 01 №5 «ё»"), std::string("\x98\x98" "a\x98")}) {
        EXPECT_EQ(Cp1251Text(t), converted(t)) << t.size();
    }
    EXPECT_EQ(Cp1251Text("\x98"), QString(QChar(0xFFFD)));
}

// A field draws with the installed stand-in of its face: what a plain label
// with the designed face would show, pixel for pixel.
TEST_F(Display, FieldsDrawAsALabelInTheirDesignedFace) {
    form.SetText("Label50", "12.5");
    for (const char* name : {"Label41", "Label25", "Label35", "Label50", "Label37", "Label23"}) {
        SCOPED_TRACE(name);
        TextField* field = form.Field(name);
        // The label is never shown, since grab() renders a hidden widget as well. It is destroyed
        // at the end of each pass, before the form that is its parent.
        QLabel label(field->text(), &form);
        label.setFont(field->font());
        label.setPalette(field->palette());
        label.setAutoFillBackground(field->autoFillBackground());
        label.setAlignment(field->alignment());
        // Margin and indent are zeroed so that the label's text starts at the very edge, where the
        // field draws its own.
        label.setMargin(0);
        label.setIndent(0);
        label.setGeometry(field->geometry());
        EXPECT_EQ(field->grab().toImage(), label.grab().toImage());
    }
}

// The diagnostic fields piled at one place are drawn as one kept picture:
// it shows what the fields drawn one over another as labels would show, and
// follows every change of a text, a field's showing, a field's colour and the
// window's colour, each drawn again only where it changed.
TEST_F(Display, PiledFieldsShowWhatLabelsOneOverAnotherShow) {
    std::vector<TextField*> pile;
    for (int n = 2; n <= 22; ++n) {
        if (n == 20 || n == 21) {
            continue;
        }
        pile.push_back(form.Field("Label" + std::to_string(n)));
        ASSERT_NE(pile.back(), nullptr);
    }
    const auto expectAsLabels = [&] {
        QRect all;
        for (const TextField* f : pile) {
            all |= f->geometry();
        }
        QWidget stack;
        stack.setPalette(form.palette());
        stack.setAutoFillBackground(true);
        stack.resize(all.size());
        for (const TextField* f : pile) {
            auto* label = new QLabel(f->text(), &stack);
            label->setFont(f->font());
            label->setPalette(f->palette());
            label->setAutoFillBackground(f->autoFillBackground());
            label->setAlignment(f->alignment());
            label->setMargin(0);
            label->setIndent(0);
            label->setGeometry(f->geometry().translated(-all.topLeft()));
            label->setHidden(f->isHidden());
        }
        // What the window shows of them: the fields reach out of its corner.
        const QRect seen = all & form.rect();
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(form.grab(seen).toImage().convertToFormat(QImage::Format_RGB32),
                  stack.grab(seen.translated(-all.topLeft()))
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32));
    };
    {
        SCOPED_TRACE("as laid out");
        expectAsLabels();
    }
    form.SetText("Label12", "12.75");
    form.SetText("Label16", "Fuel used, l 0.797");
    form.SetText("Label19", "7");
    {
        SCOPED_TRACE("new texts");
        expectAsLabels();
    }
    // Where a field was, within the pile's box (the bottom field widest):
    // the top one given a long text, then a narrower one; a field hidden and
    // another shown.
    form.SetText("Label2", "the bottom field, wider than every other of the pile");
    form.SetText("Label22", "a long text at the top of the pile");
    {
        SCOPED_TRACE("the top text wider");
        expectAsLabels();
    }
    form.SetText("Label22", "0");
    form.SetVisible("Label19", false);
    form.SetText("Label3", "a longer text than before");
    {
        SCOPED_TRACE("a text narrower, a field hidden");
        expectAsLabels();
    }
    form.SetVisible("Label19", true);
    {
        SCOPED_TRACE("the field shown again");
        expectAsLabels();
    }
    QPalette red = form.Field("Label16")->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    form.Field("Label16")->setPalette(red);
    {
        SCOPED_TRACE("a field recoloured");
        expectAsLabels();
    }
    QPalette night = form.palette();
    night.setColor(QPalette::Window, QColor(20, 20, 40));
    form.setPalette(night);
    {
        SCOPED_TRACE("the window recoloured");
        expectAsLabels();
    }
}

// The buttons hand the style one palette per set of colours, so that the
// faces it keeps serve every button like them: each button still draws what
// a plain push button with its text, size and state draws, the window
// recoloured too.
TEST_F(Display, ButtonsDrawAsPlainPushButtons) {
    const auto expectAsPlain = [&] {
        int compared = 0;
        for (const ControlRow& r : form.Layout().controls) {
            QPushButton* button = form.Button(r.name);
            if (r.kind != ControlKind::Button || !button || button->hasFocus()) {
                continue;
            }
            SCOPED_TRACE(r.name);
            QPushButton plain(button->text(), &form);
            plain.setGeometry(button->geometry());
            plain.setAutoDefault(button->autoDefault());
            plain.setDefault(button->isDefault());
            plain.setFocusPolicy(button->focusPolicy());
            plain.show();
            EXPECT_EQ(button->grab().toImage(), plain.grab().toImage());
            ++compared;
        }
        EXPECT_GE(compared, 8);
    };
    {
        SCOPED_TRACE("as laid out");
        expectAsPlain();
    }
    QPalette night = form.palette();
    night.setColor(QPalette::Button, QColor(40, 40, 60));
    night.setColor(QPalette::ButtonText, QColor(200, 200, 120));
    form.setPalette(night);
    {
        SCOPED_TRACE("the window recoloured");
        expectAsPlain();
    }
}

// A bevel's edges are filled as pixels: they are the lines of its outline
// drawn with a one-pixel pen, a raised box light on top and left and dark
// below and right, a frame a dark outline with a light one a pixel below it.
TEST_F(Display, BevelsDrawTheirOutlineAsOnePixelLines) {
    int compared = 0;
    for (const ControlRow& r : form.Layout().controls) {
        if (r.kind != ControlKind::BevelBox && r.kind != ControlKind::BevelFrame) {
            continue;
        }
        SCOPED_TRACE(r.name);
        QWidget* bevel = form.Control(r.name);
        ASSERT_NE(bevel, nullptr);
        const QImage shot = bevel->grab().toImage();
        QImage lines(shot.size(), shot.format());
        lines.fill(bevel->palette().color(QPalette::Window));
        QPainter p(&lines);
        const QColor light = bevel->palette().color(QPalette::Light);
        const QColor dark = bevel->palette().color(QPalette::Dark);
        const auto outline = [&](int x0, int y0, int x1, int y1, const QColor& topLeft,
                                 const QColor& bottomRight) {
            p.setPen(topLeft);
            p.drawLine(x0, y0, x1, y0);
            p.drawLine(x0, y0, x0, y1);
            p.setPen(bottomRight);
            p.drawLine(x0, y1, x1, y1);
            p.drawLine(x1, y0, x1, y1);
        };
        const int right = bevel->width() - 1, bottom = bevel->height() - 1;
        if (r.kind == ControlKind::BevelFrame) {
            outline(0, 0, right - 1, bottom - 1, dark, dark);
            outline(1, 1, right, bottom, light, light);
        } else {
            outline(0, 0, right, bottom, light, dark);
        }
        p.end();
        EXPECT_EQ(shot, lines);
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

TEST_F(Display, BarsClampToTheirRange) {
    // The cases touch the ends of the ranges: ProgressBar1 runs from -40 to 120, ProgressBar4
    // stops at 160, ProgressBar5 at 7000, and ProgressBar3 does not go below 0.
    struct Case {
        const char* bar;
        int position, shown;
    } cases[] = {
        {"ProgressBar1", 200, 120}, {"ProgressBar1", -100, -40},  {"ProgressBar1", 55, 55},
        {"ProgressBar4", 161, 160}, {"ProgressBar5", 9000, 7000}, {"ProgressBar3", -1, 0},
    };
    for (const Case& c : cases) {
        form.SetBarPosition(c.bar, c.position);
        EXPECT_EQ(form.BarControl(c.bar)->value(), c.shown) << c.bar << " " << c.position;
    }
}

TEST_F(Display, BarColourShowsInActiveAndInactiveWindows) {
    form.SetBarColor("ProgressBar1", kBlue);
    form.SetBarColor("ProgressBar2", kRed);
    // Qt keeps separate colours for active, inactive and disabled widgets, so a colour set for one
    // group alone would be lost when the window loses the focus.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(form.BarControl("ProgressBar1")->palette().color(group, QPalette::Highlight),
                  QColor(0, 0, 255));
        EXPECT_EQ(form.BarControl("ProgressBar2")->palette().color(group, QPalette::Highlight),
                  QColor(255, 0, 0));
    }
    // The colour is what the bar draws with: the filled part is blue.
    form.SetBarPosition("ProgressBar1", 120);
    // At 120, the top of its range, the bar is filled throughout, so the middle pixel lies in the
    // filled part.
    const QImage img = form.BarControl("ProgressBar1")->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(img.width() / 2, img.height() / 2)).blue(), 255);
}

TEST_F(Display, Label35ShowsAndHides) {
    form.SetVisible("Label35", true);
    EXPECT_TRUE(form.Control("Label35")->isVisible());
    form.SetVisible("Label35", false);
    EXPECT_FALSE(form.Control("Label35")->isVisible());
}

TEST_F(Display, SeriesRebuiltWithTheLeftAxisFollowingTheData) {
    AreaChart* chart = form.Chart("Chart1");
    form.ClearSeries("Series1");
    for (int i = 1; i <= 20; ++i) {
        // The points lie at x = 3 to 60, all at 2.0 except a peak of 12.5 at x = 21; the axis
        // maximum must come from that one point.
        form.AddSeriesPoint("Series1", 3 * i, i == 7 ? 12.5 : 2.0, kBlue);
    }
    EXPECT_EQ(chart->Points()->count(), 20);
    EXPECT_EQ(chart->Points()->at(19), QPointF(60, 2.0));
    EXPECT_EQ(chart->LeftAxis()->min(), 0);
    EXPECT_EQ(chart->LeftAxis()->max(), 12.5);
    EXPECT_EQ(chart->Series()->color(), QColor(0, 0, 255));
    form.ClearSeries("Series1");
    // The maximum has to fall from 12.5 to 4.0, which shows that clearing the series also drops
    // the old peak.
    form.AddSeriesPoint("Series1", 3, 4.0, kBlue);
    EXPECT_EQ(chart->Points()->count(), 1);
    EXPECT_EQ(chart->LeftAxis()->max(), 4.0);
    // The other chart is untouched.
    EXPECT_EQ(form.Chart("Chart2")->Points()->count(), 0);
}

// Labels given less room than they need are elided to "..." by the chart.
TEST_F(Display, AxisLabelsAreNeverElided) {
    for (const char* name : {"Chart1", "Chart2"}) {
        SCOPED_TRACE(name);
        const std::string series = std::string(name) == "Chart1" ? "Series1" : "Series2";
        // The values range from 0, which makes the whole series flat, to 260, so the axis needs
        // labels of different widths.
        for (double max : {0.0, 1.0, 2.5, 8.0, 12.5, 37.0, 260.0}) {
            SCOPED_TRACE(max);
            form.ClearSeries(series);
            for (int i = 1; i <= 20; ++i) {
                // The remainder runs 1, 2, 3, 0, so the values repeat as a third, two thirds, the
                // whole of max and zero. For 37 the peak is 37.
                form.AddSeriesPoint(series, 3 * i, max * (i % 4) / 3, kBlue);
            }
            // Lets pending layout work finish, so that the truncation flag belongs to the new
            // labels.
            QApplication::processEvents();
            EXPECT_FALSE(form.Chart(name)->LeftAxis()->labelsTruncated());
        }
    }
}

// The axes are dressed before they join their chart, whose theme then keeps
// what they were given: the labels in the window's face at 10 pixels.
TEST_F(Display, AxisLabelsKeepTheWindowsFaceAtTenPixels) {
    for (const char* name : {"Chart1", "Chart2"}) {
        SCOPED_TRACE(name);
        const QFont labels = form.Chart(name)->LeftAxis()->labelsFont();
        EXPECT_EQ(labels.family(), form.font().family());
        EXPECT_EQ(labels.pixelSize(), 10);
        EXPECT_EQ(labels.weight(), form.font().weight());
    }
}

TEST_F(Display, Chart1BackgroundIsItsOwnUntilTheLogicSetsTheWindowColour) {
    EXPECT_EQ(ToBgr(form.Chart("Chart1")->Background()), 0x00D8E9ECu);
    EXPECT_EQ(form.Chart("Chart2")->Background(), form.palette().color(QPalette::Window));
    // The colour passes out of the form through WindowColor() and back in through SetChartColor(),
    // and must still equal the palette's own window colour afterwards.
    form.SetChartColor("Chart1", form.WindowColor());
    EXPECT_EQ(form.Chart("Chart1")->Background(), form.palette().color(QPalette::Window));
}

// Positions are in viewport coordinates. The pointer passes through the midpoint before the end,
// so the chart sees a movement and not just a press and a release.
void Drag(AreaChart* chart, Qt::MouseButton button, QPoint from, QPoint to) {
    QWidget* vp = chart->viewport();
    QTest::mousePress(vp, button, {}, from);
    QTest::mouseMove(vp, (from + to) / 2);
    QTest::mouseMove(vp, to);
    QTest::mouseRelease(vp, button, {}, to);
}

TEST_F(Display, Chart2ZoomsOnARightDownDragAndUndoesOnAnyOtherOfThatSize) {
    AreaChart* chart = form.Chart("Chart2");
    for (int i = 1; i <= 20; ++i) {
        form.AddSeriesPoint("Series2", 3 * i, i, kBlue);
    }
    // The later checks compare the axis with 0 and 20, so the test stops if the points did not set
    // that range.
    ASSERT_EQ(chart->LeftAxis()->max(), 20);
    // The plot area is given in the chart item's coordinates. It goes through the scene into view
    // coordinates, which are the ones the mouse events use.
    const QPointF c = chart->chart()->plotArea().center();
    const QPoint centre = chart->mapFromScene(chart->chart()->mapToScene(c));

    Drag(chart, Qt::LeftButton, centre, centre + QPoint(16, 60));
    EXPECT_FALSE(chart->Zoomed()) << "16 pixels across is not enough";

    Drag(chart, Qt::LeftButton, centre - QPoint(30, 30), centre + QPoint(30, 30));
    EXPECT_TRUE(chart->Zoomed());
    // A zoom to the middle of the plot narrows the axis from both ends: the maximum falls below 20
    // and the minimum rises above 0.
    EXPECT_LT(chart->LeftAxis()->max(), 20);
    EXPECT_GT(chart->LeftAxis()->min(), 0);

    // The same 60 by 60 pixels, but up and to the left: this brings back the full range of 0 to
    // 20.
    Drag(chart, Qt::LeftButton, centre + QPoint(30, 30), centre - QPoint(30, 30));
    EXPECT_FALSE(chart->Zoomed());
    EXPECT_EQ(chart->LeftAxis()->min(), 0);
    EXPECT_EQ(chart->LeftAxis()->max(), 20);

    Drag(chart, Qt::RightButton, centre, centre + QPoint(0, 20));
    // A right-button drag counts as zoomed too. Pulling the contents 20 pixels down brings higher
    // values into view, so the minimum rises above 0.
    EXPECT_TRUE(chart->Zoomed());
    EXPECT_GT(chart->LeftAxis()->min(), 0);
}

TEST_F(Display, Chart1IgnoresTheMouse) {
    AreaChart* chart = form.Chart("Chart1");
    form.AddSeriesPoint("Series1", 3, 5, kBlue);
    form.AddSeriesPoint("Series1", 60, 10, kBlue);
    const QPoint centre = chart->viewport()->rect().center();
    // These are the movements that zoom and shift Chart2, made here on a chart with data, so an
    // unchanged axis of 0 to 10 means that the input was ignored.
    Drag(chart, Qt::LeftButton, centre - QPoint(30, 30), centre + QPoint(30, 30));
    Drag(chart, Qt::RightButton, centre, centre + QPoint(0, 20));
    EXPECT_FALSE(chart->Zoomed());
    EXPECT_EQ(chart->LeftAxis()->min(), 0);
    EXPECT_EQ(chart->LeftAxis()->max(), 10);
}

TEST_F(Display, NamesTheWindowDoesNotHaveAreIgnored) {
    // There is nothing to compare: the test passes if each call returns normally for a name that
    // matches no control or series.
    form.SetText("Label999", "x");
    form.SetBarPosition("ProgressBar9", 1);
    form.AddSeriesPoint("Series9", 1, 1, kBlue);
    form.SetVisible("Label999", true);
}

}  // namespace
}  // namespace tb::test
