// A text field that sizes itself to its text: a right-aligned one keeps its
// right edge and grows to the left, the others keep their left edge. Its font
// names the designed face; it measures and draws with the installed one.
// A field designed around a placeholder of '*' (its initial text) draws each
// '*' in the cell the design gave it, so the placeholder keeps its designed
// box: the segment stand-in gives '*' a whole digit cell.
// The text is laid out once per change of text or font and kept laid out;
// a paint only draws it. Fields piled at one place are drawn by their pile's
// layer (text_pile.h) instead of each by itself.
#pragma once

#include <QFont>
#include <QStaticText>
#include <QWidget>

namespace tb {

class TextPile;

class TextField : public QWidget {
    Q_OBJECT
  public:
    // width 0: no design width; the left edge is then kept for the first text.
    TextField(QWidget* parent, int left, int top, int width, bool rightAligned);

    void SetFieldText(const QString& text);
    const QString& text() const { return text_; }
    Qt::Alignment alignment() const;
    int RightEdge() const { return right_; }
    bool RightAligned() const { return rightAligned_; }

    // The layer that draws this field from now on (null: it draws itself).
    void SetPile(TextPile* pile) { pile_ = pile; }
    // Draws the text (not the background) with the field's top left at the
    // painter's origin, as the field's own paint does.
    void DrawText(QPainter& p);

  protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void Fit();
    void Prepare();
    qreal Advance(const QString& text) const;

    static constexpr QChar kPlaceholder = u'*';

    QString text_;
    int left_;
    int top_;
    int right_;
    bool rightAligned_;
    bool fitted_ = false;
    qreal placeholderCell_ = 0;  // 0: '*' is drawn as the face draws it
    QFont drawn_;
    qreal advance_ = 0;  // of text_ in drawn_
    qreal ascent_ = 0;
    bool placeholder_ = false;  // text_ is drawn cell by cell
    QStaticText laidOut_;
    bool laidOutStale_ = true;
    TextPile* pile_ = nullptr;
};

}  // namespace tb
