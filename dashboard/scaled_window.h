// SPDX-License-Identifier: GPL-3.0-or-later
// The designed window on another screen: the main window, designed at
// 1024 x 600, drawn at one scale as a whole, so every proportion is kept.
// The window itself is laid out again at the screen's pixels: each control
// keeps its designed box, from which its place on the screen is worked out
// (the designed box times the scale, from the designed window's corner), and
// paints in its designed coordinates through the scale. Text, frames and
// chart areas are so drawn at the screen's resolution, a frame repaints the
// changed controls only, as the designed window does, and input reaches each
// control where it is drawn. With --fit the window covers the screen and with
// --kiosk it is full screen, the designed window centred in it and the
// margins in its face colour (its own background).
#pragma once

#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTransform>
#include <memory>

#include "screen_options.h"

namespace tb {

inline constexpr QSize kDesignedWindow{1024, 600};

// The largest scale at which `designed` fits `screen`, its proportions kept.
double FitFactor(QSize screen, QSize designed = kDesignedWindow);

// The scale the options ask for on a screen of that size (1 as designed).
double ScaleFor(const ScreenOptions& options, QSize screen);

class ScaledWindow : public QObject {
  public:
    // Draws `window` (a top-level widget, not owned) at `scale` in an area
    // of `area` pixels, the designed window centred in it; no area: the
    // designed size times the scale. Resized later (a window manager's
    // full screen), the window keeps the scale and the design centred.
    ScaledWindow(QWidget& window, double scale, QSize area = {});
    // Gives the window back as designed. The window may go first.
    ~ScaledWindow() override;

    QWidget* Window() const { return window_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The design centred in the window's present size, its controls placed.
    void Centre();

    QPointer<QWidget> window_;
};

// Shows the main window as the options ask: as designed, or drawn at the
// scale they ask for (the returned object, owned by the caller, keeps it so).
// With --fit or --kiosk the window takes the whole screen and the design is
// centred in it; a forced scale at which the window does not fit the screen
// is said once on standard error.
std::unique_ptr<ScaledWindow> ShowMainWindow(QWidget& window, const ScreenOptions& options);

// What a dialog over the dashboard follows: the scale the window is drawn at
// (1 as designed), where the designed window is drawn on the screen, and the
// top-level window that draws it.
double DrawnScale(const QWidget& window);
// True when the window is drawn as designed (no scale, no margins).
bool DrawnAsDesigned(const QWidget& window);
QRect DrawnRect(const QWidget& window);
QWidget* DrawnWindow(QWidget& window);

// A control's designed box (in its parent's designed coordinates), kept
// with it; its place on the screen follows from it at the window's scale.
void PlaceDesigned(QWidget& control, const QRect& designed);
// The designed box of a control placed so (its geometry otherwise).
QRect DesignedGeometry(const QWidget& control);
inline QSize DesignedSize(const QWidget& control) { return DesignedGeometry(control).size(); }
// From the control's designed coordinates to its own pixels: identity as
// designed.
QTransform ToDesigned(const QWidget& control);
// A painter on the control set to draw in its designed coordinates.
inline void DrawDesigned(QPainter& painter, const QWidget& control) {
    const QTransform t = ToDesigned(control);
    if (!t.isIdentity())
        painter.setTransform(t, true);
}

}  // namespace tb
