// SPDX-License-Identifier: GPL-3.0-or-later
// What the logbook's files share: an owned descriptor, a whole write, and
// the failure "Unable to write to <path>: <reason>".
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "file_bytes.h"
#include "logbook_file.h"
#include "store_folder.h"

namespace tb::logbook::io {

using tb::Fd;

[[noreturn]] inline void Fail(const std::string& path, const std::string& why) {
    throw LogbookError("Unable to write to " + path + ": " + why);
}

[[noreturn]] inline void FailErrno(const std::string& path, const char* what) {
    Fail(path, std::string(what) + ": " + std::strerror(errno));
}

// Opens the folder of path with the store's checks (the user's own, closed
// to others); fails for writing when it is missing or refused.
inline int OpenFolderOf(const std::string& path) {
    std::string why;
    const int fd = OpenStoreFolder(ParentOf(path), why);
    if (fd < 0) {
        Fail(path, why.empty() ? "its folder does not exist" : why);
    }
    return fd;
}

// Opens name in the checked folder dirFd as the user's own plain file (no
// link, no FIFO), kept at mode 0600; st is what fstat says of it then.
inline int OpenOwnFile(int dirFd, const std::string& name, int flags, const std::string& path,
                       struct stat& st) {
    std::string why;
    Fd file(OpenRegularFileAt(dirFd, name, flags, why));
    if (file.get() < 0) {
        Fail(path, why);
    }
    if (::fstat(file.get(), &st) != 0) {
        FailErrno(path, "stat");
    }
    if (st.st_uid != ::geteuid()) {
        Fail(path, "it belongs to another user");
    }
    if ((st.st_mode & 07777) != 0600 && ::fchmod(file.get(), 0600) != 0) {
        FailErrno(path, "chmod");
    }
    return file.release();
}

using tb::WriteAll;

}  // namespace tb::logbook::io
