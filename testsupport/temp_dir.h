// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary directory removed with everything in it when it goes.
#pragma once

#include <optional>
#include <string>

namespace tb::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A file's bytes, or nothing when it cannot be opened.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Replaces the file's bytes (creating it).
void WriteWholeFile(const std::string& path, const std::string& bytes);

// The process's own temporary home, made by the shared test main: HOME,
// XDG_DATA_HOME and XDG_RUNTIME_DIR (mode 0700) all point inside it.
const std::string& TestHome();

}  // namespace tb::test
