// The designed window on another screen: the main window, laid out at its
// designed 1024 x 600, embedded in a frameless graphics view that scales it
// as a whole by one factor, so every proportion is kept. Text, frames and
// chart areas are painted through the view's transform, at the screen's
// resolution; input is mapped back to the designed coordinates. With
// --kiosk the view is full screen and the window centred in it.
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
    // The view drawn into a picture, the window's texts laid out first.
    QPixmap grab(const QRect& rectangle = QRect(QPoint(0, 0), QSize(-1, -1)));

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Settle();

    QPointer<QWidget> window_;
    QPointer<QGraphicsProxyWidget> proxy_;  // goes with the window it holds
    double scale_;
    bool watchingWindow_ = false;
};

// Shows the main window as the options ask: itself as designed, or inside
// a ScaledWindow (returned, owned by the caller) at the scale they ask for.
std::unique_ptr<ScaledWindow> ShowMainWindow(QWidget& window, const ScreenOptions& options);

}  // namespace tb
