// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_frame.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "scaled_window.h"

namespace tb {

namespace {

// Draws and places dialogs that carry their own frame. Border, title strip and close box come from
// design pixels through Scaled, which rounds and never goes below one pixel. Paint takes its box
// from CloseBox, so a caller asking with the same width gets the rectangle that is drawn.
// PlaceOverDashboard reads the dialog's current size, which must be final by then.
int Scaled(int designed, double scale) {
    return std::max(1, int(std::lround(designed * scale)));
}

}  // namespace

int DialogFrame::Border() const {
    return Scaled(kBorder, scale);
}

int DialogFrame::Title() const {
    return Scaled(kTitle, scale);
}

// At scale 1 and width 200 the inset is 2 and the side 18 - 4 = 14, so the box starts at x = 200 -
// 2 - 2 - 14 = 182, y = 4.
QRect DialogFrame::CloseBox(int width) const {
    const int inset = Scaled(2, scale);
    const int side = Title() - 2 * inset;
    return QRect(width - Border() - inset - side, Border() + inset, side, side);
}

void DialogFrame::Paint(QWidget& dialog, const QString& title) const {
    QPainter p(&dialog);
    const QPalette& pal = dialog.palette();
    const QRect r = dialog.rect();
    const int b = Border();
    p.fillRect(r, pal.color(QPalette::Shadow));
    // The fills are nested, each leaving a rim of the last: a border of 2 shows one pixel of
    // Shadow, then one of Dark.
    p.fillRect(r.adjusted(b / 2, b / 2, -(b / 2), -(b / 2)), pal.color(QPalette::Dark));
    p.fillRect(r.adjusted(b, b, -b, -b), pal.color(QPalette::Window));
    const QRect strip(b, b, r.width() - 2 * b, Title());
    p.fillRect(strip, pal.color(QPalette::Highlight));
    p.setPen(pal.color(QPalette::HighlightedText));
    QFont f = dialog.font();
    f.setBold(true);
    p.setFont(f);
    const QRect box = CloseBox(r.width());
    // The title's rectangle ends one pixel left of the close box.
    p.drawText(strip.adjusted(Scaled(4, scale), 0, -(strip.right() - box.left() + 1), 0),
               Qt::AlignLeft | Qt::AlignVCenter, title);
    // The close box: a button face with a cross.
    p.fillRect(box, pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Dark));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    QPen cross(pal.color(QPalette::ButtonText), std::max(1.0, 1.5 * scale));
    p.setPen(cross);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c = QRectF(box).adjusted(box.width() * 0.28, box.height() * 0.28,
                                          -box.width() * 0.28, -box.height() * 0.28);
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());
}

void PlaceOverDashboard(QWidget& dialog, const QWidget* window, const QWidget* avoid) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = window ? DrawnRect(*window)
                              : (screen ? screen->availableGeometry() : QRect());
    const QRect bounds = screen ? screen->geometry() : area;
    const QSize size = dialog.frameGeometry().size();
    QPoint at(area.left() + (area.width() - size.width()) / 2,
              area.top() + (area.height() - size.height()) / 2);
    // Below is tried first, then above; if neither fits, the dialog stays centred and may overlap
    // the other.
    if (avoid && avoid->isVisible()) {
        const QRect other = avoid->frameGeometry();
        const int gap = 8;
        if (other.bottom() + gap + size.height() <= bounds.bottom()) {
            at.setY(other.bottom() + gap);
        } else if (other.top() - gap - size.height() >= bounds.top()) {
            at.setY(other.top() - gap - size.height());
        }
    }
    if (!bounds.isEmpty()) {
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // forbids; a dialog wider than the screen starts at its left edge.
        at.setX(std::clamp(at.x(), bounds.left(), std::max(bounds.left(), bounds.right() - size.width() + 1)));
        at.setY(std::clamp(at.y(), bounds.top(), std::max(bounds.top(), bounds.bottom() - size.height() + 1)));
    }
    dialog.move(at);
}

}  // namespace tb
