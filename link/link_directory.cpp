// SPDX-License-Identifier: GPL-3.0-or-later
#include "link_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "program_name.h"

namespace tb {

namespace {

// Finds a window's socket by title in a per-user directory and connects to it. ConnectToWindow
// drives the rest: it checks the title and the directory, gathers the matching entries, and tries
// them in order until a connection passes the peer check. Ownership is checked on the directory,
// on the socket file and on the connected peer. The only state kept between calls is the set of
// directories already reported as refused.
constexpr int kConnectWaitMs = 500;
constexpr int kConnectRetryMs = 10;

// Bytes outside A-Z pass unchanged whatever the locale, so Cyrillic letters in a title must match
// in case too.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// One message per refused directory and process: a missing server is looked
// up on every command, and the reason does not change between them.
void ReportRefused(const std::string& dir, const std::string& why) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (!reported.insert(dir).second)
        return;
    std::fprintf(stderr, "%s: link directory %s is not used: %s; no server can be reached\n",
                 ProgramName().c_str(), dir.c_str(), why.c_str());
}

int ConnectSocket(const std::string& path, bool& busy) {
    sockaddr_un addr;
    if (!SocketAddress(path, addr))
        return -1;
    // Without blocking: a server that does not take connections (its queue
    // is full) is tried again for a moment, then counts as not there.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int rc;
    for (int tries = 0;; ++tries) {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        // With a 500 ms limit and 10 ms steps, a full queue gets 51 attempts with 50 sleeps
        // between them. An interrupted call uses up a try as well but is repeated without a sleep.
        if (rc == 0 || (errno != EINTR && errno != EAGAIN) ||
            tries * kConnectRetryMs >= kConnectWaitMs)
            break;
        if (errno == EAGAIN)
            ::usleep(kConnectRetryMs * 1000);
    }
    if (rc < 0 && errno == EAGAIN)
        busy = true;
    // Only the connect is non-blocking; the caller receives a descriptor in blocking mode.
    if (rc < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string DefaultLinkDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
            std::string dir = runtime;
            if (dir.back() != '/')
                dir += '/';
            return dir + "copydata";
        }
    }
    return "/tmp/copydata-" + std::to_string(::getuid());
}

bool PrepareLinkDirectory(const std::string& dir) {
    // An existing entry is no failure here, as it may be the directory from an earlier run. Its
    // type, owner and mode are judged below, as they are for one just created.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        ReportRefused(dir, std::string("cannot create it (") + std::strerror(errno) + ")");
        return false;
    }
    // lstat: a symbolic link planted in a shared folder must not redirect the link.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        ReportRefused(dir, std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        ReportRefused(dir, "it is not a directory (symbolic links are not followed)");
        return false;
    }
    if (st.st_uid != ::getuid()) {
        ReportRefused(dir, "it is owned by another user");
        return false;
    }
    // Any group or other bit refuses the directory: 0750 & 077 leaves 050, while 0700 leaves 0.
    if ((st.st_mode & 077) != 0) {
        ReportRefused(dir, "it is open to group or others (it must be mode 0700)");
        return false;
    }
    return true;
}

bool IsValidTitle(std::string_view title) {
    if (title.empty() || title.size() > kMaxTitleSize)
        return false;
    if (title == "." || title == "..")
        return false;
    return title.find('/') == std::string_view::npos && title.find('\0') == std::string_view::npos;
}

bool TitlesMatch(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    // The terminating NUL must fit too: with a sun_path of 108 bytes, the longest path accepted
    // has 107.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

int ConnectToWindow(const std::string& dir, std::string_view title, bool* busy) {
    if (!IsValidTitle(title) || !PrepareLinkDirectory(dir))
        return -1;
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return -1;
    // On success the stream owns dirFd and closedir closes it, so closedir has to wait until the
    // fstatat calls below are done.
    DIR* d = ::fdopendir(dirFd);
    if (d == nullptr) {
        ::close(dirFd);
        return -1;
    }
    // Names differing only in ASCII case can coexist, and readdir promises no order. Sorting makes
    // the choice repeatable: "Main" is tried before "main".
    std::vector<std::string> candidates;
    while (const dirent* e = ::readdir(d))
        if (TitlesMatch(e->d_name, title))
            candidates.emplace_back(e->d_name);
    // std::string orders as unsigned bytes, which is the byte order of names.
    std::sort(candidates.begin(), candidates.end());
    int found = -1;
    for (const auto& name : candidates) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
            continue;
        bool full = false;
        const int fd = ConnectSocket(dir + "/" + name, full);
        if (fd < 0) {
            // busy is only ever set, never cleared, so the caller initialises it. It can be true
            // even when a later candidate connects.
            if (full && busy)
                *busy = true;
            continue;
        }
        // The stat above judged the file; this judges the process behind the connection, which was
        // made by path in a separate step.
        if (!PeerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        found = fd;
        break;
    }
    ::closedir(d);
    return found;
}

}  // namespace tb
