// SPDX-License-Identifier: GPL-3.0-or-later
// The running program's name, as its messages start ("tarmolink-sim: ...").
#pragma once

#include <string>

namespace tb {

std::string ProgramName();

}  // namespace tb
