// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout_check.h"

#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QApplication>
#include <QChart>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <string>
#include <vector>

#include "area_chart.h"
#include "bar.h"
#include "form_view.h"
#include "layout.h"
#include "text_field.h"

namespace tb::test {

namespace {

// Holds a built form to the layout table that the form itself returns. One check walks the table
// row by row, compares what every control has in common, then branches on the kind and hands text
// rows to a helper. The other shows the form, saves a picture of it, and compares boxes and pixels
// around the charts. The first expects a form whose bars and charts nobody has touched, since it
// compares them with their designed start values.
QString Utf8(const std::string& s) {
    return QString::fromStdString(s);
}

// A text field designed around its '*' placeholder.
bool IsPlaceholder(const ControlRow& r) {
    // The empty test is needed because find_first_not_of also returns npos for an empty string.
    // "***" qualifies; "*.*" does not, as the search stops at the dot.
    return r.kind == ControlKind::Text && r.width > 0 && !r.text.empty() &&
           r.text.find_first_not_of('*') == std::string::npos;
}

void ExpectTextField(FormView& form, const LayoutTable& t, const ControlRow& r) {
    auto* f = form.Field(r.name);
    // A failed ASSERT leaves only this helper, so the caller's loop still goes on to the next row.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->text(), Utf8(r.text));
    EXPECT_EQ(f->font().family(), Utf8(r.face.empty() ? t.defaultFace : r.face));
    // A row without a face takes both face and height from the table's defaults; its own
    // pixelHeight is then ignored.
    EXPECT_EQ(f->font().pixelSize(), r.face.empty() ? t.defaultPixelHeight : r.pixelHeight);
    EXPECT_EQ(f->font().strikeOut(), r.strikeOut);
    // Sized to its text, a placeholder to its designed box; a right-aligned
    // field keeps its right edge.
    const QFontMetrics fm(f->font());
    // The expected size is measured with the field's own font, so it holds for whichever
    // substitute face is installed.
    EXPECT_EQ(f->width(), IsPlaceholder(r) ? r.width : fm.horizontalAdvance(f->text()));
    EXPECT_EQ(f->height(), fm.height());
    EXPECT_EQ(f->y(), r.top);
    // With left 100, width 60 and a text 45 wide, x must be 115, because 115 + 45 = 160. A width
    // of 0 gives no right edge to hold, so such a row is checked at its left.
    if (r.align == Align::Right && r.width > 0) {
        EXPECT_EQ(f->x() + f->width(), r.left + r.width);
    } else {
        EXPECT_EQ(f->x(), r.left);
    }
    // Classic controls fill their box; themed ones and the period titles stay transparent.
    EXPECT_EQ(f->autoFillBackground(), !t.visualStyles && !r.transparent);
}

}  // namespace

void ExpectWindowMatchesTable(FormView& form) {
    const LayoutTable& t = form.Layout();
    for (const ControlRow& r : t.controls) {
        SCOPED_TRACE(r.name);
        QWidget* w = form.Control(r.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), Utf8(r.name));
        // isVisibleTo tells whether the control would show once the form does, so this also works
        // before the form is shown.
        EXPECT_EQ(w->isVisibleTo(&form), !r.hidden);
        if (r.kind != ControlKind::Text) {
            EXPECT_EQ(w->geometry(), QRect(r.left, r.top, r.width, r.height));
        }
        switch (r.kind) {
            case ControlKind::Text:
                ExpectTextField(form, t, r);
                break;
            case ControlKind::Bar: {
                auto* b = form.BarControl(r.name);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(b->minimum(), r.minimum);
                EXPECT_EQ(b->maximum(), r.maximum);
                EXPECT_EQ(b->value(), r.position);
                EXPECT_EQ(b->orientation(),
                          r.orientation == Orientation::Vertical ? Qt::Vertical : Qt::Horizontal);
                break;
            }
            case ControlKind::Button:
                // Unlike a failure in the text helper, this one ends the whole walk, and later
                // rows go unchecked.
                ASSERT_NE(form.Button(r.name), nullptr);
                EXPECT_EQ(form.Button(r.name)->text(), Utf8(r.text));
                break;
            case ControlKind::Chart: {
                auto* c = form.Chart(r.name);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(c->chart()->title(), Utf8(r.text));
                EXPECT_FALSE(c->chart()->legend()->isVisible());
                EXPECT_FALSE(c->BottomAxis()->isVisible());
                EXPECT_EQ(c->LeftAxis()->min(), 0);
                EXPECT_EQ(c->Points()->count(), 0);
                break;
            }
            default:
                break;
        }
    }
}

void ExpectStartUpScreenKeepsTheChartsClear(FormView& form, const QString& fileName) {
    form.show();
    QApplication::processEvents();
    QDir().mkpath(TRIPBOARD_ARTIFACTS_DIR);
    // Pending events are handled first, so the picture holds the window after its show has been
    // processed.
    const QImage shot = form.grab().toImage();
    EXPECT_TRUE(shot.save(QString(TRIPBOARD_ARTIFACTS_DIR) + "/" + fileName));
    std::vector<const ControlRow*> charts;
    for (const ControlRow& r : form.Layout().controls) {
        if (r.kind == ControlKind::Chart) {
            charts.push_back(&r);
        }
    }
    // The choice of the other chart further down relies on there being exactly two.
    ASSERT_EQ(charts.size(), 2u);
    for (const ControlRow& r : form.Layout().controls) {
        if (!IsPlaceholder(r)) {
            continue;
        }
        SCOPED_TRACE(r.name);
        const QWidget* f = form.Control(r.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->x(), r.left);
        EXPECT_EQ(f->width(), r.width);
        for (const ControlRow* c : charts) {
            // intersects needs a shared pixel: a box at 100 with width 20 ends at 119 and is clear
            // of a chart starting at 120.
            EXPECT_FALSE(f->geometry().intersects(QRect(c->left, c->top, c->width, c->height)))
                << c->name;
        }
    }
    // Nothing drawn over a chart: its pixels on the screen are its own, but
    // where the other chart, designed one pixel into it, lies over it.
    for (const ControlRow* c : charts) {
        SCOPED_TRACE(c->name);
        const QImage own = form.Control(c->name)->grab().toImage().convertToFormat(shot.format());
        // The equal size also keeps own.pixel(x, y) inside the image in the loops below.
        ASSERT_EQ(own.size(), QSize(c->width, c->height));
        const ControlRow* other = charts[0] == c ? charts[1] : charts[0];
        const QRect covered(other->left, other->top, other->width, other->height);
        int foreign = 0;
        for (int y = 0; y < c->height; ++y) {
            for (int x = 0; x < c->width; ++x) {
                const QPoint at(c->left + x, c->top + y);
                // The chart's own pixel (x, y) is compared with the window's pixel at the chart's
                // corner plus (x, y). Differences are counted, so an overdrawn chart gives one
                // failure with a total instead of one per pixel.
                if (!covered.contains(at) && shot.pixel(at) != own.pixel(x, y)) {
                    ++foreign;
                }
            }
        }
        EXPECT_EQ(foreign, 0);
    }
}

}  // namespace tb::test
