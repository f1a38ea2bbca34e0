#include "bar.h"

#include <algorithm>

#include "colors.h"

namespace tb {

Bar::Bar(QWidget* parent, Qt::Orientation orientation, int minimum, int maximum, int position)
    : QProgressBar(parent) {
    setOrientation(orientation);
    setRange(minimum, maximum);
    setTextVisible(false);
    setFocusPolicy(Qt::NoFocus);
    SetPosition(position);
}

// QProgressBar ignores a value outside its range; the bar clamps it instead.
void Bar::SetPosition(std::int64_t position) {
    setValue(int(std::clamp<std::int64_t>(position, minimum(), maximum())));
}

// An inactive window ignores a colour set for the active group alone.
void Bar::SetBarColor(std::uint32_t bgr) {
    QPalette pal = palette();
    const QColor c = FromBgr(bgr);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Highlight, c);
    }
    setPalette(pal);
}

QColor Bar::BarColor() const {
    return palette().color(QPalette::Active, QPalette::Highlight);
}

}  // namespace tb
