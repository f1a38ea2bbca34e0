// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_field.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <climits>
#include <vector>

#include "fonts.h"
#include "scaled_window.h"
#include "text_pile.h"

namespace tb {

namespace {

// The fields whose latest text or font is not laid out yet.
std::vector<QPointer<TextField>>& Waiting() {
    static std::vector<QPointer<TextField>> waiting;
    return waiting;
}

// The width a line is given: none that a text could reach.
constexpr qreal kNoWrap = qreal(INT_MAX / 256);

// Tabs, line breaks and other controls are measured as the font's metrics
// measure the whole text, which does not lay them out as a line does.
bool HasControls(const QString& t) {
    return std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 0x20; });
}

// `text` shaped as one line whose baseline lies `baseline` below the top, as
// the painter draws a text from a point on its baseline; its advance.
qreal LayOutRun(QTextLayout& layout, const QFont& font, const QString& text, qreal baseline) {
    layout.setCacheEnabled(true);
    layout.setFont(font);
    layout.setText(text);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    qreal advance = 0;
    if (line.isValid()) {
        line.setLineWidth(kNoWrap);
        line.setPosition(QPointF(0, baseline - line.ascent()));
        advance = line.horizontalAdvance();
        if (layout.createLine().isValid() || HasControls(text)) {
            advance = QFontMetricsF(font).horizontalAdvance(text);
        }
    }
    layout.endLayout();
    return advance;
}

}  // namespace

TextField::TextField(QWidget* parent, int left, int top, int width, bool rightAligned)
    : QWidget(parent),
      left_(left),
      top_(top),
      right_(width > 0 ? left + width : -1),
      rightAligned_(rightAligned),
      drawn_(InstalledFont(font())) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    laidOut_.setCacheEnabled(true);
    laidOut_.setFont(drawn_);
}

TextField::~TextField() {
    if (waiting_) {
        auto& w = Waiting();
        w.erase(std::remove(w.begin(), w.end(), this), w.end());
    }
}

Qt::Alignment TextField::alignment() const {
    return (rightAligned_ ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
}

void TextField::SetFieldText(const QString& text) {
    if (fitted_ && text == text_) {
        return;
    }
    text_ = text;
    if (fitted_) {
        Wait();
        return;
    }
    // The first text: a placeholder of '*' alone gives each '*' its cell of
    // the design width.
    const QString& t = text_;
    if (right_ > left_ && !t.isEmpty() && t.count(kPlaceholder) == t.size()) {
        placeholderCell_ = qreal(right_ - left_) / qreal(t.size());
    }
    Shape();
    Fit();
    update();
}

// Laid out at the next frame, or when the field's geometry is asked for:
// several texts may come between two frames. The first of them asks for the
// frame; until it is laid out, the field's box is already marked for it.
void TextField::Wait() {
    if (waiting_) {
        return;
    }
    waiting_ = true;
    Waiting().push_back(this);
    if (pile_) {
        pile_->Changed(this);
    } else {
        update();
    }
}

const TextField& TextField::Settled() const {
    const_cast<TextField*>(this)->Settle();
    return *this;
}

void TextField::Settle() {
    if (!waiting_) {
        return;
    }
    auto& w = Waiting();
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
    LayOut();
}

bool TextField::SettleAll() {
    bool moved = false;
    // Laying a field out may make another wait (an event of a move): until none does.
    while (!Waiting().empty()) {
        std::vector<QPointer<TextField>> now;
        now.swap(Waiting());
        for (const QPointer<TextField>& f : now) {
            if (f && f->waiting_) {
                moved = f->LayOut() || moved;
            }
        }
    }
    return moved;
}

bool TextField::LayOut() {
    waiting_ = false;
    Shape();
    const QRect before = Designed();
    Fit();
    const bool moved = Designed() != before;
    if (moved && pile_) {
        pile_->Cover();
    }
    return moved;
}

// Shapes text_ once: the line it gives is both the width and what a paint
// draws, laid out as a one-line label (top at the origin, no wrapping).
void TextField::Shape() {
    if (lineHeight_ == 0) {
        const QFontMetricsF fm(drawn_);
        ascent_ = fm.ascent();
        lineHeight_ = QFontMetrics(drawn_).height();
    }
    placeholder_ = placeholderCell_ > 0 && text_.contains(kPlaceholder);
    pieces_.clear();
    if (placeholder_) {
        laidOut_.setText(QString());
        advance_ = Advance(text_);
        if (star_.text().isEmpty()) {
            LayOutRun(star_, drawn_, QString(kPlaceholder), ascent_);
        }
        const QString& t = text_;
        qreal x = 0;
        for (qsizetype i = 0; i < t.size();) {
            if (t[i] == kPlaceholder) {
                pieces_.push_back({x, nullptr});
                x += placeholderCell_;
                ++i;
                continue;
            }
            const qsizetype end = t.indexOf(kPlaceholder, i);
            const QString run = t.mid(i, end < 0 ? -1 : end - i);
            auto layout = std::make_unique<QTextLayout>();
            const qreal advance = LayOutRun(*layout, drawn_, run, ascent_);
            pieces_.push_back({x, std::move(layout)});
            x += advance;
            i += run.size();
        }
        return;
    }
    laidOut_.setText(text_);
    laidOut_.beginLayout();
    qreal y = 0;
    int lines = 0;
    qreal advance = 0;
    for (QTextLine line = laidOut_.createLine(); line.isValid(); line = laidOut_.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(kNoWrap);
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (line.leading() < 0) {
            y += qCeil(line.leading());
        }
        advance = line.horizontalAdvance();
        ++lines;
    }
    laidOut_.endLayout();
    advance_ = lines == 1 && !HasControls(text_) ? advance
                                                 : QFontMetricsF(drawn_).horizontalAdvance(text_);
}

void TextField::Fit() {
    fitted_ = true;
    // The advance rounded as the font's whole-pixel metrics round it.
    const int w = qRound(advance_);
    if (right_ < 0) {
        right_ = left_ + w;
    }
    if (rightAligned_) {
        left_ = right_ - w;
    }
    designedWidth_ = w;
    PlaceDesigned(*this, Designed());
}

void TextField::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) {
        drawn_ = InstalledFont(QWidget::font());
        laidOut_.setFont(drawn_);
        star_.setText(QString());
        lineHeight_ = 0;
        if (fitted_) {
            Wait();
        }
    }
    if (pile_ && (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange)) {
        pile_->Changed(this);
    }
    QWidget::changeEvent(e);
}

qreal TextField::Advance(const QString& t) const {
    const QFontMetricsF fm(drawn_);
    QString rest = t;
    rest.remove(kPlaceholder);
    return fm.horizontalAdvance(rest) + placeholderCell_ * qreal(t.size() - rest.size());
}

void TextField::paintEvent(QPaintEvent*) {
    if (pile_) {
        return;
    }
    Settle();
    QPainter p(this);
    DrawDesigned(p, *this);
    DrawText(p);
}

void TextField::DrawText(QPainter& p) {
    Settle();
    p.setFont(drawn_);
    p.setPen(palette().color(foregroundRole()));
    const QString& t = text_;
    const qreal start = rightAligned_ ? designedWidth_ - advance_ : 0;
    if (!placeholder_) {
        if (!t.isEmpty()) {
            laidOut_.draw(&p, QPointF(start, 0));
        }
        return;
    }
    // Runs of other characters as the face draws them; each '*' narrowed to
    // its cell where the face draws it wider, and centred in it.
    const qreal star = QFontMetricsF(drawn_).horizontalAdvance(kPlaceholder);
    const qreal squeeze = star > placeholderCell_ ? placeholderCell_ / star : 1;
    for (const Piece& piece : pieces_) {
        if (piece.run) {
            piece.run->draw(&p, QPointF(start + piece.x, 0));
            continue;
        }
        p.save();
        p.translate(start + piece.x + (placeholderCell_ - star * squeeze) / 2, 0);
        p.scale(squeeze, 1);
        star_.draw(&p, QPointF(0, 0));
        p.restore();
    }
}

}  // namespace tb
