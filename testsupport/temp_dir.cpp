/*
 * Makes a uniquely named directory under TMPDIR, or under /tmp when that is unset or empty.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tb::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tripboard-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // With the error code a failed removal does not throw from the destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace tb::test
