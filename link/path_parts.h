// SPDX-License-Identifier: GPL-3.0-or-later
// A path's folder and last name, and whether two files' status names one
// file: for the store and the files kept beside it, and for the servers that
// must tell those apart from their own files.
#pragma once

#include <sys/stat.h>

#include <string>

namespace tb {

// The folder part of a path ("." when it has none) and its last part.
std::string ParentOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

// The same file: one device, one inode.
inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace tb
