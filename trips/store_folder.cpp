// SPDX-License-Identifier: GPL-3.0-or-later
#include "store_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "program_name.h"

namespace tb {

namespace {

// Opens the store's folder and the files in it as descriptors that the caller must close, and
// explains a refusal in why. OpenOrCreateStoreFolder tries OpenStoreFolder first, makes the folder
// only if it is missing, then opens it through the same checks. OpenStoreFolder and
// OpenRegularFileAt return -1 with an empty why when the name does not exist, which callers can
// tell from a refusal. Owner, mode and type are checked on the opened descriptor, so the checks
// hold for the very object that is used.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why a folder's or file's owner and mode do not make it the user's own.
std::string OwnershipProblem(const struct stat& st) {
    if (st.st_uid != ::geteuid())
        return "it is owned by another user";
    // Reading by others is allowed here: mode 0755 passes, 0775 does not.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "it is writable by group or others";
    return {};
}

}  // namespace

bool MakeStoreDirectories(const std::string& dir) {
    // The search starts at 1 to skip the root slash: "/a/b" makes "/a", then "/a/b". At the last
    // part slash is npos and substr gives the whole path.
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        // EEXIST also comes for a plain file of that name, hence the directory test at the end.
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return IsDirectory(dir);
}

std::optional<std::string> OwnLinkTarget(int dirFd, const std::string& name,
                                         const std::string& parent, const struct stat& linkStat,
                                         std::string& why) {
    if (linkStat.st_uid != ::geteuid()) {
        why = "it is a symbolic link owned by another user";
        return std::nullopt;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(dirFd, name.c_str(), target.data(), target.size());
    // readlinkat cuts a long target without an error, so a completely filled buffer is treated as
    // unreadable.
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
        why = "its symbolic link cannot be read";
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(n));
    // A relative target counts from the folder that holds the link, not from the working
    // directory: "../disk" in "/home/u" becomes "/home/u/../disk".
    if (target.front() != '/')
        target = parent + "/" + target;
    return target;
}

namespace {

// Opens the folder a symbolic link of the user's own names (the store on a
// partition of its own, linked into place). Only that one link is followed:
// its target must be a real folder, which is then checked like any other.
int OpenLinkedFolder(const std::string& link, const struct stat& linkStat, std::string& why) {
    const std::optional<std::string> linked =
        OwnLinkTarget(AT_FDCWD, link, ParentOf(link), linkStat, why);
    if (!linked) {
        errno = ELOOP;
        return -1;
    }
    const std::string& target = *linked;
    const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, because building the message may change errno.
        const int err = errno;
        why = "it is a symbolic link to " + target + ", " +
              (err == ENOENT               ? std::string("which does not exist")
               : err == ELOOP              ? std::string("another symbolic link")
               : err == ENOTDIR            ? std::string("which is not a folder")
                                           : std::string(std::strerror(err)));
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

int OpenStoreFolder(const std::string& dir, std::string& why) {
    why.clear();
    // O_NOFOLLOW: a symbolic link in place of the folder is taken only when
    // it is the user's own (see OpenLinkedFolder).
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // why stays empty here; OpenOrCreateStoreFolder takes that as leave to create the folder.
        if (err == ENOENT)
            return -1;
        struct stat link {};
        // With O_DIRECTORY and O_NOFOLLOW together a link may be reported as ENOTDIR as well as
        // ELOOP, so lstat decides whether it is one.
        if ((err == ELOOP || err == ENOTDIR) && ::lstat(dir.c_str(), &link) == 0 &&
            S_ISLNK(link.st_mode)) {
            fd = OpenLinkedFolder(dir, link, why);
            if (fd < 0)
                return -1;
        } else {
            why = err == ELOOP || err == ENOTDIR ? "it is not a folder" : std::strerror(err);
            errno = err;
            return -1;
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    why = OwnershipProblem(st);
    if (!why.empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenOrCreateStoreFolder(const std::string& dir, std::string& why) {
    const int fd = OpenStoreFolder(dir, why);
    // A folder that exists but was refused is left as it is; only a missing one goes on to be
    // created.
    if (fd >= 0 || !why.empty())
        return fd;
    if (!MakeStoreDirectories(dir)) {
        why = std::string("it cannot be created (") + std::strerror(errno) + ")";
        return -1;
    }
    return OpenStoreFolder(dir, why);
}

int OpenRegularFileAt(int dirFd, const std::string& name, int flags, std::string& why) {
    why.clear();
    struct stat st {};
    // Looking before opening gives a clear reason and avoids opening a device or pipe, which can
    // have effects of its own.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) {
            why = "it is a symbolic link";
            errno = ELOOP;
            return -1;
        }
        if (!S_ISREG(st.st_mode)) {
            why = "it is not a regular file";
            errno = EINVAL;
            return -1;
        }
    } else if (errno != ENOENT) {
        why = std::strerror(errno);
        return -1;
    } else if ((flags & O_CREAT) == 0) {
        return -1;
    }
    // Without blocking and without following, in case the name was swapped
    // since the look above.
    const int fd = ::openat(dirFd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        // A file that vanished since the look counts as missing, with why left empty, unless the
        // caller asked to create it.
        if (err != ENOENT || (flags & O_CREAT) != 0)
            why = err == ELOOP ? "it is a symbolic link" : std::strerror(err);
        errno = err;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "it is not a regular file";
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK was wanted for the open alone; the caller gets a descriptor in the usual blocking
    // mode.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

int OpenRuntimeLockFolder(std::string& why) {
    std::string dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // The variable is used only if it names an existing folder by an absolute path. Otherwise the
    // user id in the name gives each user a separate folder under /tmp.
    if (runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        dir = std::string(runtime) + "/tripboard";
    else
        dir = "/tmp/tripboard-" + std::to_string(::geteuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = dir + ": " + std::strerror(errno);
        return -1;
    }
    const int fd = OpenStoreFolder(dir, why);
    if (fd < 0) {
        why = dir + ": " + (why.empty() ? std::string("it is missing") : why);
        return -1;
    }
    // Stricter than OpenStoreFolder: 0755 passes there but fails here. The mode given to mkdir
    // does not change a folder that already existed.
    if (::fstat(fd, &st) != 0 || (st.st_mode & 077) != 0) {
        ::close(fd);
        why = dir + ": it is open to group or others (it must be mode 0700)";
        return -1;
    }
    return fd;
}

void ReportRefusedFile(const std::string& path, const std::string& why) {
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::string>> reported;
    std::lock_guard lock(mutex);
    // Each pair of path and reason is printed once per process; the same path refused for another
    // reason is reported again.
    if (!reported.insert({path, why}).second)
        return;
    std::fprintf(stderr, "%s: %s is not used: %s; nothing is read from it or written to it\n",
                 ProgramName().c_str(), path.c_str(), why.c_str());
}

}  // namespace tb
