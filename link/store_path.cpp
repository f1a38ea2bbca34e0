// SPDX-License-Identifier: GPL-3.0-or-later
#include "store_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tb {

std::string DefaultStorePath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // Just an absolute path counts; a relative or empty value falls through to the home folder.
    if (data && data[0] == '/')
        return std::string(data) + "/tripboard/rashod.ini";
    std::string home;
    // The password database is asked when HOME is unset or empty.
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home + "/.local/share/tripboard/rashod.ini";
}

}  // namespace tb
