// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's shapes drawn with QPainter into a PNG: the same layout as the
// SVG, with the same fonts' families.
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "chart.h"

namespace tb::logreport {

namespace {

// Paints a Picture's shapes in list order onto a white image and returns the encoded PNG bytes.
// PngOf does this in one pass with a single painter and font, and ColourOf turns the shapes'
// packed 0xRRGGBB numbers into Qt colours.
QColor ColourOf(std::uint32_t c) {
    return QColor(static_cast<int>((c >> 16) & 0xff), static_cast<int>((c >> 8) & 0xff),
                  static_cast<int>(c & 0xff));
}

}  // namespace

std::string PngOf(const Picture& pic) {
    // Fractions of a pixel in the size are cut off. A new QImage holds undefined pixels, so the
    // fill must come before the painting.
    QImage image(static_cast<int>(pic.width), static_cast<int>(pic.height), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setStyleHint(QFont::SansSerif);
        for (const Shape& s : pic.shapes) {
            switch (s.type) {
                case Shape::Type::Rect:
                    painter.fillRect(QRectF(s.x, s.y, s.w, s.h), ColourOf(s.colour));
                    break;
                case Shape::Type::Line:
                    painter.setPen(QPen(ColourOf(s.colour), 1));
                    painter.drawLine(QPointF(s.x, s.y), QPointF(s.x + s.w, s.y + s.h));
                    break;
                case Shape::Type::Text: {
                    // Pixels, not points, so the text's size does not depend on the screen's
                    // resolution.
                    font.setPixelSize(static_cast<int>(s.size));
                    font.setBold(s.bold);
                    painter.setFont(font);
                    painter.setPen(ColourOf(s.colour));
                    const QString text = QString::fromStdString(s.text);
                    const double w = QFontMetricsF(font).horizontalAdvance(text);
                    // drawText starts at a point on the baseline, so the anchor becomes a shift by
                    // the measured width.
                    const double shift = s.anchor == Shape::Anchor::Start    ? 0
                                         : s.anchor == Shape::Anchor::Middle ? -w / 2
                                                                             : -w;
                    // Moving to the anchor point before turning makes the shift run along the
                    // text, upright or not; restore undoes both for the next shape.
                    painter.save();
                    painter.translate(s.x, s.y);
                    if (s.vertical) {
                        painter.rotate(-90);
                    }
                    painter.drawText(QPointF(shift, 0), text);
                    painter.restore();
                    break;
                }
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace tb::logreport
