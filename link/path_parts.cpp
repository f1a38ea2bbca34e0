// SPDX-License-Identifier: GPL-3.0-or-later
#include "path_parts.h"

namespace tb {

// "a.ini" gives ".", "/a" gives "/" and "/b/a" gives "/b".
std::string ParentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A path that ends in a slash has an empty last name.
std::string BaseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tb
