// SPDX-License-Identifier: GPL-3.0-or-later
// The mark of a field in alarm: a tint behind the field and a thick coloured
// frame around it, both under the field's text, that follow the field as its
// text grows or shrinks. The mark never covers a neighbouring control: where
// one comes near, the mark stops short of it, and it stays inside the window.
// Raised, it blinks at 1 Hz (half a second shown, half hidden) for the first
// seconds, then stays. It takes no input.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace tb::extras {

class AlarmMark : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kGap = 2;     // pixels between the field and the frame
    static constexpr int kWidth = 4;   // of the frame
    static constexpr int kBlinkMs = 500;
    static constexpr int kBlinks = 16;  // half-periods: eight seconds of blinking

    AlarmMark(QWidget* field, const QColor& color, const QColor& tint);

    void SetRaised(bool raised);
    bool Raised() const { return raised_; }
    void SetColors(const QColor& color, const QColor& tint);
    QColor Color() const { return color_; }
    QColor Tint() const { return tint_; }
    // Shown now: raised, and not in the hidden half of a blink.
    bool Lit() const { return raised_ && lit_; }
    // One half-period of the blinking (what the timer calls).
    void Blink();
    const QTimer& BlinkTimer() const { return blink_; }
    // The area the mark may take: the field's box grown by the gap and the
    // frame, cut short of its neighbours and the window's edges.
    QRect Extent() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void Follow();

    QWidget* field_;
    QColor color_;
    QColor tint_;
    bool raised_ = false;
    bool lit_ = true;
    int blinksLeft_ = 0;
    bool fieldFilled_ = false;  // the field fills its own box when unmarked
    QTimer blink_;
};

}  // namespace tb::extras
