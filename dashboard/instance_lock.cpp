// SPDX-License-Identifier: GPL-3.0-or-later
#include "instance_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "file_bytes.h"
#include "link_directory.h"
#include "store_folder.h"

namespace tb {

namespace {

// A holder writes its name just after it has taken the lock: a second
// dashboard that finds the lock held but no living holder named in it reads
// again, this many times at most.
constexpr int kReadings = 100;
constexpr auto kReadingPause = std::chrono::milliseconds(20);

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Where the runtime folder is, for messages and for the socket's address:
// through the process's own descriptor of it, so the folder that was checked
// is the one used.
std::string ThroughFd(int folderFd, const std::string& name) {
    return "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
}

std::string FolderPath(int folderFd) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(folderFd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : "the runtime lock folder";
}

bool AddressOf(int folderFd, const std::string& name, sockaddr_un& addr) {
    return SocketAddress(ThroughFd(folderFd, name), addr);
}

bool PeerIsThisUser(int fd, pid_t* pid = nullptr) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid())
        return false;
    if (pid)
        *pid = peer.pid;
    return true;
}

bool Alive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// "PID PROGRAM\n", as a holder writes it; nothing for a line cut short, a
// name that is no program's, or a process that is gone.
std::optional<StoreKeeper> ReadKeeper(int fd) {
    char text[128];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return std::nullopt;
    const std::string line(text, std::size_t(n));
    const auto blank = line.find(' '), end = line.find('\n');
    if (blank == std::string::npos || end == std::string::npos || end < blank + 2 || end > 80)
        return std::nullopt;
    StoreKeeper keeper;
    keeper.program = line.substr(blank + 1, end - blank - 1);
    for (const char c : keeper.program) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            return std::nullopt;
    }
    char* after = nullptr;
    const long pid = std::strtol(line.c_str(), &after, 10);
    if (after != line.c_str() + blank || pid <= 0 || pid > INT_MAX || !Alive(pid_t(pid)))
        return std::nullopt;
    keeper.pid = pid_t(pid);
    return keeper;
}

enum class Try { kHeld, kBusy, kAgain, kFailed };

// One try at the lock file: opened without following a link and without
// blocking, locked without waiting, then checked to be still the file of that
// name (another dashboard may have replaced it meanwhile) and the user's own.
// A file that is not used is removed, for the next try to make a fresh one:
// only its name goes, never what a link points to.
Try TryLock(int folder, const std::string& name, int& fd, std::string& why) {
    const auto refuse = [&](const std::string& reason) {
        ReportRefusedFile(FolderPath(folder) + "/" + name, reason);
        // Removed while still locked, when it is open: nobody takes it meanwhile.
        const bool removed = ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
        const int err = errno;
        CloseFd(fd);
        if (!removed) {
            why = FolderPath(folder) + "/" + name + ": " + reason + ", and it cannot be removed (" +
                  std::strerror(err) + ")";
            return Try::kFailed;
        }
        return Try::kAgain;
    };
    fd = OpenRegularFileAt(folder, name, O_RDWR | O_CREAT, why);
    if (fd < 0) {
        const std::string reason = why.empty() ? std::strerror(errno) : why;
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            why = FolderPath(folder) + "/" + name + ": it cannot be made (" + reason + ")";
            return Try::kFailed;
        }
        return refuse(reason);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return Try::kBusy;
        why = FolderPath(folder) + "/" + name + ": " + std::strerror(errno);
        CloseFd(fd);
        return Try::kFailed;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0 ||
        ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(held, named)) {
        CloseFd(fd);
        return Try::kAgain;
    }
    // Held, so no dashboard keeps it: one that another user could have
    // opened is replaced, so nobody else can hold the dashboard out.
    if (held.st_uid != ::geteuid())
        return refuse("it is owned by another user");
    if ((held.st_mode & 077) != 0)
        return refuse("it is open to group or others (it must be mode 0600)");
    return Try::kHeld;
}

// The socket of the asks, made afresh: one left by a holder that was killed
// is removed first (the lock is held, so nobody listens on it).
int Listen(int folder, const std::string& name) {
    sockaddr_un addr{};
    if (!AddressOf(folder, name, addr))
        return -1;
    ::unlinkat(folder, name.c_str(), 0);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::fchmodat(folder, name.c_str(), 0600, 0) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string StoreKey(const std::string& storePath) {
    std::string path = storePath;
    if (path.empty() || path.front() != '/') {
        char cwd[PATH_MAX];
        path = std::string(::getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + path;
    }
    // The longest part that exists, resolved, and the rest as written.
    std::string head = path, rest;
    while (true) {
        if (char* real = ::realpath(head.c_str(), nullptr)) {
            std::string resolved = real;
            std::free(real);
            return resolved == "/" && !rest.empty() ? rest : resolved + rest;
        }
        const auto slash = head.rfind('/');
        if (slash == std::string::npos || head == "/")
            return path;
        rest = head.substr(slash) + rest;
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
}

InstanceLock InstanceLock::Take(const std::string& storePath, const std::string& program) {
    InstanceLock lock;
    lock.folderFd_ = OpenRuntimeLockFolder(lock.why_);
    if (lock.folderFd_ < 0)
        return lock;
    const std::uint64_t hash = Fnv1a(StoreKey(storePath));
    char stem[40];
    std::snprintf(stem, sizeof stem, "dashboard-%016llx", static_cast<unsigned long long>(hash));
    const std::string lockName = std::string(stem) + ".lock";
    lock.socketName_ = std::string(stem) + ".sock";

    bool busy = false;
    for (int reading = 0; reading < kReadings; ++reading) {
        int fd = -1;
        std::string why;
        switch (TryLock(lock.folderFd_, lockName, fd, why)) {
            case Try::kHeld: {
                lock.lockFd_ = fd;
                lock.state_ = State::kHeld;
                const std::string line = std::to_string(::getpid()) + " " + program + "\n";
                if (::ftruncate(fd, 0) == 0) {
                    [[maybe_unused]] const auto n = ::pwrite(fd, line.data(), line.size(), 0);
                }
                lock.listenFd_ = Listen(lock.folderFd_, lock.socketName_);
                return lock;
            }
            case Try::kBusy:
                busy = true;
                lock.keeper_ = ReadKeeper(fd);
                CloseFd(fd);
                if (lock.keeper_) {
                    lock.state_ = State::kKeptByAnother;
                    return lock;
                }
                break;
            case Try::kAgain:
                break;
            case Try::kFailed:
                lock.why_ = why;
                return lock;
        }
        std::this_thread::sleep_for(kReadingPause);
    }
    // Held all along by a holder whose name could not be read; or a lock
    // file that kept being replaced.
    if (busy)
        lock.state_ = State::kKeptByAnother;
    else
        lock.why_ = FolderPath(lock.folderFd_) + "/" + lockName + ": it keeps being replaced";
    return lock;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept {
    *this = std::move(other);
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        Close();
        state_ = std::exchange(other.state_, State::kUnguarded);
        folderFd_ = std::exchange(other.folderFd_, -1);
        lockFd_ = std::exchange(other.lockFd_, -1);
        listenFd_ = std::exchange(other.listenFd_, -1);
        socketName_ = std::move(other.socketName_);
        keeper_ = std::move(other.keeper_);
        why_ = std::move(other.why_);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    Close();
}

void InstanceLock::Close() {
    // The socket goes while the lock is still held: no new holder's is removed.
    if (listenFd_ >= 0)
        ::unlinkat(folderFd_, socketName_.c_str(), 0);
    CloseFd(listenFd_);
    CloseFd(lockFd_);
    CloseFd(folderFd_);
}

bool InstanceLock::AskKeeperToFront() const {
    sockaddr_un addr{};
    if (state_ != State::kKeptByAnother || !AddressOf(folderFd_, socketName_, addr))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A local connection is made at once or refused at once (a full queue
    // too): nothing to wait for.
    const bool asked = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                       PeerIsThisUser(fd);
    ::close(fd);
    return asked;
}

std::optional<pid_t> InstanceLock::TakeAsk() {
    while (listenFd_ >= 0) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        pid_t pid = 0;
        const bool ours = PeerIsThisUser(fd, &pid);
        ::close(fd);
        if (ours)
            return pid;
    }
    return std::nullopt;
}

}  // namespace tb
