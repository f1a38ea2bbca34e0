// SPDX-License-Identifier: GPL-3.0-or-later
// Where the dashboards keep their store, for them and for the servers, which
// must never write into it.
#pragma once

#include <string>

namespace tb {

// $XDG_DATA_HOME/tripboard/rashod.ini, by default ~/.local/share/tripboard/rashod.ini.
std::string DefaultStorePath();

}  // namespace tb
