// SPDX-License-Identifier: GPL-3.0-or-later
// Texts written in a burst and painted once: the frame after the burst shows
// what the same texts give when each is painted as it comes, and the fields
// report the geometry of their latest text at every step in between.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fonts.h"
#include "form_view.h"
#include "layout.h"
#include "qt_app.h"
#include "scaled_window.h"
#include "text_field.h"

namespace tb::test {
namespace {

QImage OnScreen(QWidget& w) {
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Lets the window paint what it was asked to (no pacer here: every request
// is a frame).
void Paint() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

// Counts the frames a window is asked to paint.
class Frames : public QObject {
  public:
    explicit Frames(QWidget& w) { w.installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest) {
            ++count;
        }
        return false;
    }
};

// The screen right after the window's next frame, before anything else the
// frame may have caused: one pass of the event loop at a time.
QImage NextFrame(QWidget& w) {
    Frames frames(w);
    for (int pass = 0; pass < 1000 && frames.count == 0; ++pass) {
        QApplication::processEvents();
    }
    EXPECT_EQ(frames.count, 1);
    return OnScreen(w);
}

struct Write {
    const char* field;
    const char* text;  // UTF-8
};

// Several writes to one field between frames, growing and shrinking, in
// right- and left-aligned fields, placeholders replaced, the piled
// diagnostic fields, Cyrillic, a trailing space, an empty text.
const std::vector<Write> kBurst = {
    {"Label89", "123456789.5"},
    {"Label89", "7"},
    {"Label89", "1234.5"},
    {"Label20", "a much longer trouble-code line"},
    {"Label20", "P0133"},
    {"Label23", "Нет коннекта"},
    {"Label23", "Есть коннект"},
    {"Label26", "120.4"},
    {"Label51", "29.1"},
    {"Label24", "88"},
    {"Label2", "1234"},
    {"Label12", "12.75"},
    {"Label12", "3"},
    {"Label19", "Двигатель "},
    {"Label22", ""},
    {"Label2", "98765.4"},
    {"Label25", "od"},
    {"Label89", "12"},
};

// The next burst: every field ends wider than the last frame showed it.
const std::vector<Write> kWider = {
    {"Label89", "7"},
    {"Label89", "98765432.1"},
    {"Label20", "x"},
    {"Label20", "a much longer trouble-code line"},
    {"Label23", "Нет коннекта, ждём"},
    {"Label12", "12345.75"},
    {"Label2", "1"},
    {"Label2", "1234567.8"},
    {"Label22", "Label22 wider"},
    {"Label26", "12345.6"},
    {"Label51", "129.1"},
};

// The fields' places as they report them (designed), each checked against
// the widget's own (what the window paints by, at the window's scale).
std::vector<QRect> Places(const FormView& form) {
    std::vector<QRect> out;
    for (const ControlRow& r : form.Layout().controls) {
        if (const TextField* f = form.Field(r.name)) {
            const QWidget& widget = *f;
            EXPECT_EQ(DesignedGeometry(widget), f->geometry()) << r.name;
            const QRect d = f->geometry();
            // Its corners taken to the nearest pixel of the window.
            const QTransform t =
                ToDesigned(widget) * QTransform::fromTranslate(widget.x(), widget.y());
            const auto pixel = [](QPointF p) {
                return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
            };
            const QRect drawn(pixel(t.map(QPointF(0, 0))),
                              pixel(t.map(QPointF(d.width(), d.height()))) - QPoint(1, 1));
            EXPECT_EQ(drawn, widget.geometry()) << r.name;
            out.push_back(d);
        }
    }
    return out;
}

struct Painted {
    std::vector<QImage> frames;    // on the screen after each burst
    std::vector<QImage> pictures;  // the window drawn afresh after each burst
    std::vector<std::vector<QRect>> places;
};

// Two bursts: the table, then one that widens every field it writes. Painted in
// turn, each write gets its own frame; otherwise each burst gets one. In the
// first burst every field written is asked for its box between the writes;
// in the second none is, so only the frame lays the texts out.
Painted Written(bool inTurn, ScaledWindow* (*scaled)(FormView&) = nullptr) {
    Painted out;
    FormView form(FourTripLayout());
    form.SetVisible("Label35", true);
    std::unique_ptr<ScaledWindow> view(scaled ? scaled(form) : nullptr);
    QWidget& shown = form;
    shown.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&shown));
    Paint();
    const std::vector<Write>& first = kBurst;
    const std::vector<Write>* const bursts[] = {&first, &kWider};
    for (const std::vector<Write>* writes : bursts) {
        for (const Write& w : *writes) {
            const QString text = QString::fromUtf8(w.text);
            TextField* f = form.Field(w.field);
            f->SetFieldText(text);
            if (inTurn) {
                Paint();
                continue;
            }
            if (writes != &first) {
                continue;
            }
            // Read between two records: the latest text's box, before any frame.
            const qreal advance = QFontMetricsF(InstalledFont(f->font())).horizontalAdvance(text);
            EXPECT_EQ(f->width(), qRound(advance)) << w.field << " " << w.text;
            if (f->RightAligned()) {
                EXPECT_EQ(f->x() + f->width(), f->RightEdge()) << w.field;
            }
        }
        out.frames.push_back(inTurn ? OnScreen(shown) : NextFrame(shown));
        Paint();
        EXPECT_TRUE(OnScreen(shown) == out.frames.back()) << "a frame after the burst's";
        out.pictures.push_back(shown.grab().toImage().convertToFormat(QImage::Format_RGB32));
        out.places.push_back(Places(form));
    }
    return out;
}

void ExpectSame(const Painted& burst, const Painted& inTurn) {
    ASSERT_EQ(burst.frames.size(), inTurn.frames.size());
    for (std::size_t i = 0; i < burst.frames.size(); ++i) {
        SCOPED_TRACE("burst " + std::to_string(i));
        EXPECT_TRUE(burst.frames[i] == inTurn.frames[i]);
        EXPECT_TRUE(burst.frames[i] == burst.pictures[i]);
        EXPECT_TRUE(burst.pictures[i] == inTurn.pictures[i]);
        EXPECT_EQ(burst.places[i], inTurn.places[i]);
    }
    EXPECT_FALSE(burst.frames[0] == burst.frames[1]);
}

TEST(TextBurst, PaintedOnceShowsWhatEachTextPaintedInTurnShows) {
    ExpectSame(Written(false), Written(true));
}

// Drawn scaled, the burst's frame on the screen is the same as well: the
// fields' new places are worked out before the frame paints.
TEST(TextBurst, TheScaledWindowPaintedOnceShowsWhatEachTextPaintedInTurnShows) {
    const auto scaled = [](FormView& form) { return new ScaledWindow(form, 1.25); };
    ExpectSame(Written(false, scaled), Written(true, scaled));
}

// The diagnostic pile's kept picture at a scale whose pixels do not end on
// the pile's edge: its last row of pixels is drawn, not left as it was
// allocated, so every view shows the same pixels.
TEST(TextBurst, APileKeptAtAFractionalScaleShowsTheSamePixelsInEveryView) {
    std::vector<QImage> shots;
    for (int n = 0; n < 4; ++n) {
        FormView form(FourTripLayout());
        ScaledWindow view(form, 1.2);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.SetText("Label12", n % 2 ? "12.75" : "3");
        Paint();
        form.SetText("Label12", "12.5");
        Paint();
        shots.push_back(OnScreen(form));
    }
    for (std::size_t n = 1; n < shots.size(); ++n) {
        EXPECT_TRUE(shots[n] == shots[0]) << n;
    }
}

}  // namespace
}  // namespace tb::test
