// SPDX-License-Identifier: GPL-3.0-or-later
// A folder on a freshly made ext2 file system with 128-byte inodes, whose file
// times have whole seconds only, loop-mounted for the life of the object.
// Making and mounting it takes root; elsewhere the folder is not there and
// Why() says so, for the test to be skipped with that reason.
#pragma once

#include <string>

#include "temp_dir.h"

namespace tb::test {

class CoarseTimeFolder {
public:
    CoarseTimeFolder();
    ~CoarseTimeFolder();
    CoarseTimeFolder(const CoarseTimeFolder&) = delete;
    CoarseTimeFolder& operator=(const CoarseTimeFolder&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    // The mounted folder's root, 0700 and the user's.
    const std::string& path() const { return mount_; }
    std::string file(const std::string& name) const { return mount_ + "/" + name; }
    // mount -o remount,<options>: "ro" or "rw". True when it took.
    bool Remount(const std::string& options);

private:
    TempDir dir_;
    std::string mount_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace tb::test
