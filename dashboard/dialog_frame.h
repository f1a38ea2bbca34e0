// SPDX-License-Identifier: GPL-3.0-or-later
// The frame the dashboard's own dialogs draw themselves (the refuel dialog,
// the error report), so that they look and work the same with or without a
// window manager: a border, a title strip with the window's title and a
// close box, all at the scale the dashboard is drawn at. And where such a
// dialog goes: centred on the dashboard as it is drawn on the screen.
#pragma once

#include <QRect>
#include <QString>

class QWidget;

namespace tb {

struct DialogFrame {
    // Design pixels, multiplied by the scale.
    static constexpr int kBorder = 2;
    static constexpr int kTitle = 18;

    double scale = 1;

    int Border() const;
    int Title() const;
    // The margins around the dialog's own contents.
    int Left() const { return Border(); }
    int Top() const { return Border() + Title(); }
    // The close box in the title strip of a dialog of this width.
    QRect CloseBox(int width) const;
    // Border and title strip drawn in the widget's palette: the title in the
    // highlight colours, as an active window's.
    void Paint(QWidget& dialog, const QString& title) const;
};

// Moves `dialog` (a top-level widget of its final size) to the centre of the
// dashboard `window` as it is drawn on the screen; when `avoid` (another
// dialog on the screen) is given, above or below it instead, wherever it
// fits, so both stay readable. Always kept on the screen.
void PlaceOverDashboard(QWidget& dialog, const QWidget* window, const QWidget* avoid = nullptr);

}  // namespace tb
