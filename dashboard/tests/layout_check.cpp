#include "layout_check.h"

#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QChart>
#include <QFontMetrics>
#include <QLegend>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <string>

#include "area_chart.h"
#include "bar.h"
#include "form_view.h"
#include "layout.h"
#include "text_field.h"

namespace tb::test {

namespace {

QString Utf8(const std::string& s) {
    return QString::fromStdString(s);
}

void ExpectTextField(FormView& form, const LayoutTable& t, const ControlRow& r) {
    auto* f = form.Field(r.name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->text(), Utf8(r.text));
    EXPECT_EQ(f->font().family(), Utf8(r.face.empty() ? t.defaultFace : r.face));
    EXPECT_EQ(f->font().pixelSize(), r.face.empty() ? t.defaultPixelHeight : r.pixelHeight);
    EXPECT_EQ(f->font().strikeOut(), r.strikeOut);
    // Sized to its text; a right-aligned field keeps its right edge.
    const QFontMetrics fm(f->font());
    EXPECT_EQ(f->width(), fm.horizontalAdvance(f->text()));
    EXPECT_EQ(f->height(), fm.height());
    EXPECT_EQ(f->y(), r.top);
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

}  // namespace tb::test
