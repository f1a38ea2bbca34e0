/*
 * Supplies the night colours: a whole window palette, and functions that turn a day fill or text
 * colour into its night counterpart. Nothing here keeps state. The palette and the conversions
 * share kWindow and kText, so a converted window fill or grey text matches the palette around it.
 */
#include "night_palette.h"

namespace tb::extras {

namespace {

const QColor kWindow(0x18, 0x18, 0x18);
const QColor kText(0xc0, 0xc0, 0xc0);

}  // namespace

QPalette NightWindowPalette() {
    QPalette p;
    const struct {
        QPalette::ColorRole role;
        QColor color;
    } roles[] = {
        {QPalette::Window, kWindow},
        {QPalette::WindowText, kText},
        {QPalette::Base, QColor(0x10, 0x10, 0x10)},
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
    // These have to follow the loop, which gives the disabled group the same text colour as the
    // others and would overwrite them.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return p;
}

QColor NightFill(const QColor& day, const QColor& dayWindow) {
    // rgb() leaves alpha and colour model out of the comparison. This test comes first because a
    // pale day window would otherwise take the chart shade below.
    if (day.rgb() == dayWindow.rgb()) {
        return kWindow;
    }
    // A pale background (a chart's own) turns a shade above the window.
    if (day.hsvSaturationF() < 0.25f && day.valueF() > 0.7f) {
        // White, with saturation 0 and value 1, ends here; a grey of 0x80, with value near 0.5,
        // goes on to be darkened.
        return QColor(0x22, 0x24, 0x26);
    }
    // A strong colour (a bar, a chart's area) keeps its hue, darker.
    QColor c = day.toHsv();
    // Pure red (255, 0, 0) has value 1, which becomes 0.6 and gives (153, 0, 0). Going through
    // rgb() returns an opaque RGB colour.
    return QColor(QColor::fromHsvF(c.hsvHueF(), c.hsvSaturationF(), c.valueF() * 0.6f).rgb());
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

QColor StaleText(bool night) {
    return night ? QColor(0x8a, 0x8a, 0x8a) : QColor(0x6b, 0x6b, 0x6b);
}

QColor MarkColor(bool night) {
    return night ? QColor(0xd0, 0x40, 0x40) : QColor(0xd0, 0x00, 0x00);
}

QColor NightChartText() {
    return kText;
}

QColor NightChartLines() {
    return QColor(0x3a, 0x3a, 0x3a);
}

}  // namespace tb::extras
