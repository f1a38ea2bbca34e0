// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1251 <-> UTF-8. Inside the logic texts are Windows-1251 bytes; they
// become UTF-8 only where they are shown, and source literals are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tb {

// Every byte value has a meaning (0x98, the one hole of the code page, becomes
// U+FFFD), so this never fails.
std::string Cp1251ToUtf8(std::string_view text);

// Characters outside the code page become '?', the language tags
// (U+E0000-U+E007F) nothing.
std::string Utf8ToCp1251(std::string_view text);

}  // namespace tb
