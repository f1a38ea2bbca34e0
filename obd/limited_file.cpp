// SPDX-License-Identifier: GPL-3.0-or-later
#include "limited_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "file_bytes.h"
#include "path_parts.h"
#include "store_path.h"

namespace tb::obd {

namespace {

// Whether `folder` is the dashboards' store folder.
bool IsTheStoreFolder(const struct stat& folder) {
    // If the store's folder cannot be looked at, the answer is no, so a store that does not exist
    // yet gives no ground for refusal.
    struct stat store {};
    return ::stat(ParentOf(DefaultStorePath()).c_str(), &store) == 0 && SameFile(store, folder);
}

// Whether `file` is one of the files in the store's folder: the store, a file
// kept beside it (logbook, lock, copies), reached through a link or a hard link.
bool IsInTheStoreFolder(const struct stat& file) {
    // Open's first look sees only the parent folder of the path. A hard link elsewhere has another
    // parent, so the opened file is compared with the store folder's entries one by one.
    DIR* d = ::opendir(ParentOf(DefaultStorePath()).c_str());
    if (!d)
        return false;
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
        // The entry itself is looked at, not what it links to: a link kept in the folder does not
        // make its target one of the store's files.
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && SameFile(st, file)) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Why the file at path may not be written, or nothing.
std::string Refusal(const struct stat& st) {
    // The first ground that applies is returned, and an empty string means the file may be
    // written. Open asks twice: of the name before opening, and of the descriptor after.
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file (a FIFO, device or folder is never written)";
    if (st.st_uid != ::geteuid())
        return "it belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "group or others may write to it";
    return {};
}

}  // namespace

std::unique_ptr<LimitedFile> LimitedFile::Open(const std::string& path, Mode mode, long limitBytes,
                                               std::string* error) {
    const auto refuse = [&](const std::string& why) {
        *error = path + " is not written: " + why;
        return nullptr;
    };
    struct stat named {}, folder {};
    if (::stat(ParentOf(path).c_str(), &folder) == 0 && IsTheStoreFolder(folder))
        return refuse("it is the dashboards' store, or a file kept in the store's folder");
    // lstat sees the link itself, for its owner; the stat below follows it, for the file behind. A
    // name that does not exist yet skips both and is created by the open.
    if (::lstat(path.c_str(), &named) == 0) {
        if (S_ISLNK(named.st_mode) && named.st_uid != ::geteuid())
            return refuse("it is a symbolic link of another user");
        struct stat target {};
        if (::stat(path.c_str(), &target) == 0) {
            if (const std::string why = Refusal(target); !why.empty())
                return refuse(why);
        }
    }
    // Without blocking: a FIFO put at the name since the look above is not waited on.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 0600));
    if (fd.get() < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // From here the checks are of the file really opened, which may not be the one the name stood
    // for above.
    struct stat st {};
    std::string why;
    if (::fstat(fd.get(), &st) != 0)
        why = std::strerror(errno);
    else
        why = Refusal(st);
    if (why.empty() && IsInTheStoreFolder(st))
        why = "it is the dashboards' store, or a file kept in the store's folder";
    if (!why.empty())
        return refuse(why);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    long size = long(st.st_size);
    // The open does not truncate: the file is emptied only here, after the checks, so a refused
    // file keeps its content.
    if (mode == Mode::kFresh) {
        if (::ftruncate(fd.get(), 0) != 0) {
            *error = "cannot empty " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        size = 0;
    }
    std::unique_ptr<LimitedFile> file(new LimitedFile(fd.release(), path, limitBytes, size));
    // A file already full is still a success: the caller gets an object whose Write does nothing.
    if (size >= limitBytes) {
        file->full_ = true;
        std::fprintf(stderr, "tarmolink-obd: %s is at its limit of %ld MiB already; nothing more "
                             "is written to it\n",
                     path.c_str(), limitBytes >> 20);
    }
    return file;
}

void LimitedFile::Put(std::string_view bytes) {
    // Cleared so that a failure without an errno of its own is not blamed on an older one.
    errno = 0;
    if (failed_ || WriteAll(fd_.get(), bytes))
        return;
    failed_ = true;
    std::fprintf(stderr, "tarmolink-obd: %s cannot be written (%s); what follows is not in it\n",
                 path_.c_str(), errno != 0 ? std::strerror(errno) : "nothing was written");
}

void LimitedFile::Write(std::string_view lines, std::string_view last) {
    if (full_ || failed_)
        return;
    // With a limit of 100 and 90 bytes written, 10 more still fit; one byte beyond that is dropped
    // and `last` goes in its place. `last` itself is not measured against the limit.
    if (written_ + long(lines.size()) > limit_) {
        full_ = true;
        lines = last;
    }
    written_ += long(lines.size());
    Put(lines);
}

}  // namespace tb::obd
