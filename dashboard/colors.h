// SPDX-License-Identifier: GPL-3.0-or-later
// The window system's 0x00BBGGRR colours and Qt's colours.
#pragma once

#include <QColor>
#include <cstdint>

namespace tb {

inline QColor FromBgr(std::uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline std::uint32_t ToBgr(const QColor& c) {
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) |
           (std::uint32_t(c.blue()) << 16);
}

}  // namespace tb
