// A text field that sizes itself to its text: a right-aligned one keeps its
// right edge and grows to the left, the others keep their left edge. Its font
// names the designed face; it measures and draws with the installed one.
// A field designed around a placeholder of '*' (its initial text) draws each
// '*' in the cell the design gave it, so the placeholder keeps its designed
// box: the segment stand-in gives '*' a whole digit cell.
#pragma once

#include <QFont>
#include <QLabel>

namespace tb {

class TextField : public QLabel {
    Q_OBJECT
  public:
    // width 0: no design width; the left edge is then kept for the first text.
    TextField(QWidget* parent, int left, int top, int width, bool rightAligned);

    void SetFieldText(const QString& text);
    int RightEdge() const { return right_; }
    bool RightAligned() const { return rightAligned_; }

  protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void Fit();
    qreal Advance(const QString& text) const;

    static constexpr QChar kPlaceholder = u'*';

    int left_;
    int top_;
    int right_;
    bool rightAligned_;
    bool fitted_ = false;
    qreal placeholderCell_ = 0;  // 0: '*' is drawn as the face draws it
    QFont drawn_;
};

}  // namespace tb
