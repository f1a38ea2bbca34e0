// The mark of a field in alarm: a coloured frame just outside the field that
// follows it as its text grows or shrinks. It lies over the window, takes no
// input and never covers the field itself.
#pragma once

#include <QColor>
#include <QWidget>

namespace tb::extras {

class AlarmMark : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kGap = 1;    // pixels between the field and the frame
    static constexpr int kWidth = 3;  // of the frame

    AlarmMark(QWidget* field, const QColor& color);

    void SetRaised(bool raised);
    bool Raised() const { return raised_; }
    void SetColor(const QColor& color);
    QColor Color() const { return color_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void Follow();

    QWidget* field_;
    QColor color_;
    bool raised_ = false;
};

}  // namespace tb::extras
