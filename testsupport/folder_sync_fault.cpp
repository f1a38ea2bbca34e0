// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_sync_fault.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

// Defines fsync and fdatasync in front of the C library's. Both first go through Slow(), which
// runs the callback and then the delay, and then pass the call to the real function found by
// dlsym. Before passing on, fsync uses up toFail on folders and answers EIO. The settings are
// atomics, shared by every thread that flushes.
std::atomic<int> toFail{0};
std::atomic<int> failed{0};

std::atomic<void (*)()> onFlush{nullptr};

using Fsync = int (*)(int);

Fsync RealFsync() {
    // RTLD_NEXT skips this definition; calling fsync by name would come straight back here.
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return real;
}

Fsync RealFdatasync() {
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fdatasync"));
    return real;
}

// Milliseconds every flush takes beyond its own: set by DelayEveryFlush, or
// from TRIPBOARD_FLUSH_DELAY_MS for a program started with the library
// preloaded (LD_PRELOAD), as a slow SD card takes.
std::atomic<int>& Delay() {
    // The environment is read once, at the first use. DelayEveryFlush comes through here too, so
    // its value replaces the one read.
    static std::atomic<int> delay{[] {
        const char* ms = std::getenv("TRIPBOARD_FLUSH_DELAY_MS");
        return ms ? std::atoi(ms) : 0;
    }()};
    return delay;
}

void Slow() {
    if (void (*f)() = onFlush.load())
        f();
    if (const int ms = Delay(); ms > 0) {
        // 1500 ms becomes 1 s and 500,000,000 ns.
        timespec t{ms / 1000, long(ms % 1000) * 1'000'000};
        // An interrupted sleep leaves the remaining time in t, so the loop sleeps just the rest.
        while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
        }
    }
}

}  // namespace

extern "C" void DelayEveryFlush(int milliseconds, void (*during)()) {
    Delay() = milliseconds;
    onFlush = during;
}

extern "C" void FailNextFolderFlushes(int n) {
    toFail = n;
    failed = 0;
}

extern "C" int FolderFlushesFailed() {
    return failed;
}

extern "C" int fdatasync(int fd) {
    Slow();
    const Fsync real = RealFdatasync();
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd);
}

extern "C" int fsync(int fd) {
    Slow();
    struct stat st {};
    // Flushes of ordinary files do not use up the count.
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
