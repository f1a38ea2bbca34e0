// A text field that sizes itself to its text: a right-aligned one keeps its
// right edge and grows to the left, the others keep their left edge.
#pragma once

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

  private:
    void Fit();

    int left_;
    int top_;
    int right_;
    bool rightAligned_;
    bool fitted_ = false;
};

}  // namespace tb
