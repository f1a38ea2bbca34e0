/*
 * Paints a one-pixel bevel in the palette's light and dark colours, leaving the inside untouched.
 */
#include "bevel.h"

#include <QPainter>

namespace tb {

Bevel::Bevel(QWidget* parent, bool frame) : QWidget(parent), frame_(frame) {
    // Mouse events pass through to the widgets beneath the outline.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Bevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const int r = width() - 1;
    const int b = height() - 1;
    // Edges of the rectangle from (x0, y0) to (x1, y1), inclusive.
    auto rect = [&](int x0, int y0, int x1, int y1, const QColor& topLeft,
                    const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(x0, y0, x1, y0);
        p.drawLine(x0, y0, x0, y1);
        // Drawn second, so this colour takes the two corners both pairs of lines share.
        p.setPen(bottomRight);
        p.drawLine(x0, y1, x1, y1);
        p.drawLine(x1, y0, x1, y1);
    };
    if (frame_) {
        rect(0, 0, r - 1, b - 1, dark, dark);
        // At width 10 the dark rectangle spans columns 0 to 8 and the light one 1 to 9; light wins
        // where they cross.
        rect(1, 1, r, b, light, light);
    } else {
        rect(0, 0, r, b, light, dark);
    }
}

}  // namespace tb
