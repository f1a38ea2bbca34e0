// SPDX-License-Identifier: GPL-3.0-or-later
// A text field that sizes itself to its text: a right-aligned one keeps its
// right edge and grows to the left, the others keep their left edge. Its font
// names the designed face; it measures and draws with the installed one.
// A field designed around a placeholder of '*' (its initial text) draws each
// '*' in the cell the design gave it, so the placeholder keeps its designed
// box: the segment stand-in gives '*' a whole digit cell.
//
// A new text is shaped once, when it is first needed: by the next frame of
// the window, or by whoever asks the field for its place or size first. The
// shaping gives both the field's width and the glyphs a paint draws, so
// texts that several records write between two frames are shaped only for
// the one that is painted. The field's geometry, read through TextField, is
// always that of its latest text, in the window's designed coordinates; read
// as a plain QWidget it is in the window's pixels (the designed box at the
// scale the window is drawn at, scaled_window.h) and may lag behind until the
// next frame, which lays every waiting field out before it paints (a Move or
// Resize event then follows as usual). Fields piled at one place
// are drawn by their pile's layer (text_pile.h) instead of each by itself.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QTextLayout>
#include <QWidget>
#include <memory>
#include <vector>

namespace tb {

class TextPile;

class TextField : public QWidget {
    Q_OBJECT
  public:
    // width 0: no design width; the left edge is then kept for the first text.
    TextField(QWidget* parent, int left, int top, int width, bool rightAligned);
    ~TextField() override;

    void SetFieldText(const QString& text);
    const QString& text() const { return text_; }
    Qt::Alignment alignment() const;
    int RightEdge() const { return right_; }
    bool RightAligned() const { return rightAligned_; }

    // The place and size of the latest text (laid out first if it waits).
    // In the window's designed coordinates, also where it is drawn scaled.
    QRect geometry() const { return Settled().Designed(); }
    QRect rect() const { return QRect(QPoint(0, 0), size()); }
    QPoint pos() const { return geometry().topLeft(); }
    QSize size() const { return geometry().size(); }
    int x() const { return geometry().x(); }
    int y() const { return geometry().y(); }
    int width() const { return geometry().width(); }
    int height() const { return geometry().height(); }
    QPixmap grab(const QRect& r = QRect(QPoint(0, 0), QSize(-1, -1))) {
        Settle();
        return QWidget::grab(r);
    }

    // Lays out this field's latest text now if it waits.
    void Settle();
    // Lays out every field whose text waits: a window calls it before it
    // paints a frame. True if a field moved or changed its size.
    static bool SettleAll();

    // The layer that draws this field from now on (null: it draws itself).
    void SetPile(TextPile* pile) { pile_ = pile; }
    // Draws the text (not the background) with the field's top left at the
    // painter's origin, as the field's own paint does.
    void DrawText(QPainter& p);

  protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    const TextField& Settled() const;
    QRect Designed() const { return QRect(left_, top_, designedWidth_, lineHeight_); }
    void Wait();
    bool LayOut();
    void Shape();
    void Fit();
    qreal Advance(const QString& text) const;

    static constexpr QChar kPlaceholder = u'*';

    QString text_;
    int left_;
    int top_;
    int right_;
    bool rightAligned_;
    bool fitted_ = false;
    bool waiting_ = false;       // text_ or the font changed since the last layout
    qreal placeholderCell_ = 0;  // 0: '*' is drawn as the face draws it
    QFont drawn_;
    qreal advance_ = 0;  // of text_ in drawn_
    qreal ascent_ = 0;
    int lineHeight_ = 0;
    int designedWidth_ = 0;  // of the box as last fitted
    bool placeholder_ = false;  // text_ is drawn cell by cell
    QTextLayout laidOut_;       // text_ shaped in drawn_, unless placeholder_
    // Drawn cell by cell: each '*' (no layout) or run of other characters at
    // its place from the start; '*' shaped once per font.
    struct Piece {
        qreal x;
        std::unique_ptr<QTextLayout> run;
    };
    std::vector<Piece> pieces_;
    QTextLayout star_;
    TextPile* pile_ = nullptr;
};

}  // namespace tb
