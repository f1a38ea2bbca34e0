// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the real programs share: a command run through the
// shell, its arguments quoted, and whole files written and read.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tb::test {

// Runs a command, returns its exit status and standard output.
inline int RunCommand(const std::string& command, std::string& out) {
    out.clear();
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        return -1;
    }
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) {
        out.append(buffer, n);
    }
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text in single quotes for the shell.
inline std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace tb::test
