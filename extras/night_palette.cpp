// SPDX-License-Identifier: GPL-3.0-or-later
#include "night_palette.h"

#include <algorithm>
#include <cmath>

namespace tb::extras {

namespace {

const QColor kWindow(0x18, 0x18, 0x18);
const QColor kText(0xc0, 0xc0, 0xc0);
const QColor kBase(0x10, 0x10, 0x10);
// A pale background of the logic's own (a chart's) at night.
const QColor kPaleBackground(0x22, 0x24, 0x26);
// What a bar, a chart's area or a chart's line keeps against the darkest
// background it lies on at night (the pale one is the lightest): the
// non-text rule's 3 : 1, with room for the edges' blending.
constexpr double kFillContrast = 3.3;

double Channel(int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// The colour made lighter, its hue and saturation kept, until it stands out
// from `background` at `ratio`.
QColor LiftedTo(const QColor& c, const QColor& background, double ratio) {
    const QColor hsl = c.toHsl();
    const float hue = std::max(0.0f, hsl.hslHueF());
    for (float l = hsl.lightnessF(); l <= 1.0f; l += 0.005f) {
        const QColor lifted = QColor::fromHslF(hue, hsl.hslSaturationF(), l).toRgb();
        if (Contrast(lifted, background) >= ratio) {
            return QColor(lifted.rgb());
        }
    }
    return QColor(Qt::white);
}

}  // namespace

double Luminance(const QColor& c) {
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette NightWindowPalette() {
    QPalette p;
    const struct {
        QPalette::ColorRole role;
        QColor color;
    } roles[] = {
        {QPalette::Window, kWindow},
        {QPalette::WindowText, kText},
        {QPalette::Base, kBase},
        {QPalette::AlternateBase, QColor(0x20, 0x20, 0x20)},
        {QPalette::Text, kText},
        {QPalette::Button, QColor(0x2a, 0x2a, 0x2a)},
        {QPalette::ButtonText, kText},
        {QPalette::BrightText, QColor(0xe0, 0x80, 0x80)},
        {QPalette::Light, QColor(0x3c, 0x3c, 0x3c)},
        {QPalette::Midlight, QColor(0x30, 0x30, 0x30)},
        {QPalette::Mid, QColor(0x24, 0x24, 0x24)},
        {QPalette::Dark, QColor(0x0a, 0x0a, 0x0a)},
        {QPalette::Shadow, QColor(0x00, 0x00, 0x00)},
        {QPalette::Highlight, QColor(0x1c, 0x3d, 0x7a)},
        {QPalette::HighlightedText, QColor(0xd0, 0xd0, 0xd0)},
        {QPalette::ToolTipBase, QColor(0x2a, 0x2a, 0x2a)},
        {QPalette::ToolTipText, kText},
        {QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80)},
        {QPalette::Link, QColor(0x6a, 0x9a, 0xe0)},
        {QPalette::LinkVisited, QColor(0xa0, 0x80, 0xd0)},
    };
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const auto& r : roles) {
            p.setColor(group, r.role, r.color);
        }
    }
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return p;
}

QColor NightFill(const QColor& day, const QColor& dayWindow) {
    if (day.rgb() == dayWindow.rgb()) {
        return kWindow;
    }
    // A pale background (a chart's own) turns a shade above the window.
    if (day.hsvSaturationF() < 0.25f && day.valueF() > 0.7f) {
        return kPaleBackground;
    }
    // A strong colour (a bar, a chart's area) keeps its hue, darker, but no
    // darker than stands out from the backgrounds it lies on.
    QColor c = day.toHsv();
    const QColor darker(
        QColor::fromHsvF(c.hsvHueF(), c.hsvSaturationF(), c.valueF() * 0.6f).rgb());
    return LiftedTo(darker, kPaleBackground, kFillContrast);
}

QColor NightText(const QColor& day) {
    const QColor c = day.toHsl();
    // Qt reports a hue of -1 for colours without one, black and white included.
    if (c.hslHue() < 0) {
        return kText;  // a grey of its own reads as the night text
    }
    // Lightness is fixed at 165 of 255 whatever the day colour had, so dark and bright reds come
    // out equally light; a full saturation of 255 drops to 204.
    return QColor::fromHsl(c.hslHue(), c.hslSaturation() * 4 / 5, 165).toRgb();
}

// As dark by day and as dim at night as still reads at 4.5 : 1 on the
// window, so the step from a live figure is as large as it can be: 3.9 : 1
// from black by day, 2.1 : 1 from the night text.
QColor StaleText(bool night) {
    return night ? QColor(0x82, 0x82, 0x82) : QColor(0x6b, 0x6b, 0x6b);
}

QColor MarkColor(bool night) {
    return night ? QColor(0xff, 0x50, 0x50) : QColor(0xd0, 0x00, 0x00);
}

// Light enough by day and dark enough at night that a greyed figure still
// reads on it at 4.5 : 1.
QColor MarkTint(bool night) {
    return night ? QColor(0x30, 0x04, 0x04) : QColor(0xff, 0xed, 0xed);
}

QColor NightBarFrame(bool light) {
    return light ? QColor(0x85, 0x85, 0x85) : QColor(0x6c, 0x6c, 0x6c);
}

QColor NightChartText() {
    return kText;
}

QColor NightChartLines() {
    return LiftedTo(QColor(0x3a, 0x3a, 0x3a), kPaleBackground, kFillContrast);
}

}  // namespace tb::extras
