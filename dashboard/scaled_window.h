// SPDX-License-Identifier: GPL-3.0-or-later
// The designed window on another screen: the main window, laid out at its
// designed 1024 x 600, embedded in a frameless graphics view that scales it
// as a whole by one factor, so every proportion is kept. Text, frames and
// chart areas are painted through the view's transform, at the screen's
// resolution; input is mapped back to the designed coordinates. With
// --fit the view covers the screen and with --kiosk it is full screen, the
// window centred in it.
#pragma once

#include <QGraphicsView>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <memory>

#include "screen_options.h"

class QGraphicsProxyWidget;

namespace tb {

inline constexpr QSize kDesignedWindow{1024, 600};

// The largest scale at which `designed` fits `screen`, its proportions kept.
double FitFactor(QSize screen, QSize designed = kDesignedWindow);

// The scale the options ask for on a screen of that size (1 as designed).
double ScaleFor(const ScreenOptions& options, QSize screen);

class ScaledWindow : public QGraphicsView {
  public:
    // Takes `window` (a top-level widget, not owned) into the view at `scale`.
    ScaledWindow(QWidget& window, double scale);
    // Gives the window back unharmed: the view never owns it. Either may go
    // first: a window destroyed before the view leaves it empty.
    ~ScaledWindow() override;

    double Scale() const { return scale_; }
    // The window's texts laid out and its changed parts handed to the view,
    // which then asks for the frame that shows them.
    void Settle();
    // The view drawn into a picture, the window's texts laid out first.
    QPixmap grab(const QRect& rectangle = QRect(QPoint(0, 0), QSize(-1, -1)));

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPointer<QWidget> window_;
    QPointer<QGraphicsProxyWidget> proxy_;  // goes with the window it holds
    double scale_;
    bool watchingWindow_ = false;
    bool filledBackground_ = true;  // the window's own, given back with it
};

// Shows the main window as the options ask: itself as designed, or inside
// a ScaledWindow (returned, owned by the caller) at the scale they ask for.
// With --fit or --kiosk the view takes the whole screen and the window is
// centred in it, the margins in the window's face colour; a forced scale at
// which the window does not fit the screen is said once on standard error.
std::unique_ptr<ScaledWindow> ShowMainWindow(QWidget& window, const ScreenOptions& options);

// What a dialog over the dashboard follows: the scale the window is drawn at
// (1 as designed), where it is drawn on the screen, and the top-level window
// that draws it (the view, or the window itself).
double DrawnScale(const QWidget& window);
QRect DrawnRect(const QWidget& window);
QWidget* DrawnWindow(QWidget& window);

}  // namespace tb
