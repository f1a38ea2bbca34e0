// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1251 texts of the logic as the window's strings. The code page maps
// every byte to one character by itself, so the conversion is a lookup per
// byte in a table that the shared converter fills once, byte by byte: the
// same characters as converting the whole text, without a converter run for
// every text the display is given.
#pragma once

#include <QString>
#include <string_view>

namespace tb {

QString Cp1251Text(std::string_view text);

}  // namespace tb
