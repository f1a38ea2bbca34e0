// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_sync_fault.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> toFail{0};
std::atomic<int> failed{0};

using Fsync = int (*)(int);

Fsync RealFsync() {
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return real;
}

}  // namespace

extern "C" void FailNextFolderFlushes(int n) {
    toFail = n;
    failed = 0;
}

extern "C" int FolderFlushesFailed() {
    return failed;
}

extern "C" int fsync(int fd) {
    struct stat st {};
    if (toFail > 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        --toFail;
        ++failed;
        errno = EIO;
        return -1;
    }
    const Fsync real = RealFsync();
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd);
}
