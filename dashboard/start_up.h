// SPDX-License-Identifier: GPL-3.0-or-later
// What a dashboard checks before it opens the display: that every option
// left after its own is one the toolkit takes, so a typo is said with status
// 2 whatever the display, and, when the display cannot be opened, a message
// that says what to do (status 1) in place of the toolkit's abort.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tb {

// The first of args (after the program's name) that is not a toolkit option
// (-platform offscreen, -style Fusion, -reverse, ...), or nothing.
std::optional<std::string> FirstUnknownOption(const std::vector<std::string>& args);

// From now until EndDisplayGuard, a toolkit failure to open any display ends
// the program with status 1 and a message naming DISPLAY, WAYLAND_DISPLAY and
// xvfb-run, instead of aborting.
void GuardDisplayOpening(const std::string& program);
void EndDisplayGuard();

// The status of a program that found no display it could use.
inline constexpr int kNoDisplayStatus = 1;

}  // namespace tb
