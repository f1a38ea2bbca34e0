// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_name.h"

#include <cerrno>

namespace tb {

std::string ProgramName() {
    // glibc keeps the file name the program was started by.
    const char* name = program_invocation_short_name;
    return name != nullptr && *name != '\0' ? name : "tripboard";
}

}  // namespace tb
