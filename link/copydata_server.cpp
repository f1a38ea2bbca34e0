// SPDX-License-Identifier: GPL-3.0-or-later
#include "copydata_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "link_directory.h"
#include "parameter_record.h"
#include "program_name.h"

namespace tb {

namespace {

constexpr int kAcceptBackoffMinMs = 50;
constexpr int kAcceptBackoffMaxMs = 1000;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un addr;
    if (!SocketAddress(path, addr))
        throw std::runtime_error("link socket path too long: " + path);
    return addr;
}

// A socket file nobody listens on any more: its server died without removing it.
bool IsStaleSocket(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    const sockaddr_un addr = AddressOf(path);
    // Without blocking: a live server whose queue is full is not stale.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int err = errno;
    ::close(fd);
    return rc != 0 && err == ECONNREFUSED;
}

}  // namespace

CopyDataServer::CopyDataServer(std::string title, std::string linkDirectory) {
    if (!IsValidTitle(title))
        throw std::runtime_error("not a valid window title: " + title);
    const std::string dir = linkDirectory.empty() ? DefaultLinkDirectory() : linkDirectory;
    if (!PrepareLinkDirectory(dir))
        throw std::runtime_error("link directory refused: " + dir);
    path_ = dir + "/" + title;
    AddressOf(path_);  // refuses a title whose path does not fit a socket address

    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // The socket listens under a private name first and only then appears
    // under its title, so a client never finds a window that refuses it.
    static std::atomic<unsigned> serial{0};
    const std::string hidden =
        dir + "/.p" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    const sockaddr_un hiddenAddr = AddressOf(hidden);
    ::unlink(hidden.c_str());
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&hiddenAddr), sizeof hiddenAddr) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        const std::string why = std::strerror(errno);
        ::close(listenFd_);
        ::unlink(hidden.c_str());
        throw std::runtime_error("cannot publish " + path_ + ": " + why);
    }
    int rc = ::link(hidden.c_str(), path_.c_str());
    if (rc != 0 && errno == EEXIST && IsStaleSocket(path_)) {
        ::unlink(path_.c_str());
        rc = ::link(hidden.c_str(), path_.c_str());
    }
    const int err = errno;
    ::unlink(hidden.c_str());
    if (rc != 0) {
        const std::string why =
            err == EEXIST ? "a window with this title is already running" : std::strerror(err);
        ::close(listenFd_);
        throw std::runtime_error("cannot publish " + path_ + ": " + why);
    }
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        inode_ = st.st_ino;
        device_ = st.st_dev;
    }
}

CopyDataServer::~CopyDataServer() {
    for (auto& c : connections_)
        c->Close();
    ::close(listenFd_);
    // Remove only our own socket, not one a successor has put in its place.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_ && st.st_dev == device_)
        ::unlink(path_.c_str());
}

void CopyDataServer::Accept() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        // Out of descriptors or memory: the connection stays queued and the
        // socket readable, so pause taking connections instead of spinning
        // on it, and go on serving the ones there are.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            if (acceptBackoffMs_ == 0)
                std::fprintf(stderr, "%s: cannot take a connection: %s; trying again shortly\n",
                             ProgramName().c_str(), std::strerror(errno));
            acceptBackoffMs_ =
                std::clamp(acceptBackoffMs_ * 2, kAcceptBackoffMinMs, kAcceptBackoffMaxMs);
            acceptPausedUntilMs_ = NowMs() + acceptBackoffMs_;
        }
        return;
    }
    acceptBackoffMs_ = 0;
    if (!PeerIsSameUser(fd)) {
        ::close(fd);
        return;
    }
    auto conn = std::make_shared<Connection>(fd);
    // A dashboard answers a record that failed only once the driver has
    // closed its error report, which may take minutes: the server waits as
    // long as the dashboard reads (and ends its wait on its own signals).
    conn->SetReplyTimeout(kNoReplyTimeout);
    std::weak_ptr<Connection> weak = conn;
    conn->SetHandler([this, weak](std::uint32_t tag, const std::uint8_t* data,
                                  std::size_t count) -> std::int32_t {
        const auto self = weak.lock();
        if (!self || !handler_)
            return 0;
        return handler_(self, tag, data, count);
    });
    connections_.push_back(std::move(conn));
}

void CopyDataServer::Forget() {
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [](const ConnectionPtr& c) { return !c->IsOpen(); }),
                       connections_.end());
}

bool CopyDataServer::Poll(int timeoutMs, int extraFd) {
    Forget();
    auto& fds = pollFds_;
    fds.clear();
    const std::int64_t paused = acceptPausedUntilMs_ - NowMs();
    if (paused > 0 && (timeoutMs < 0 || timeoutMs > paused))
        timeoutMs = static_cast<int>(paused);
    // A negative descriptor is left out by poll.
    fds.push_back({paused > 0 ? -1 : listenFd_, POLLIN, 0});
    if (extraFd >= 0)
        fds.push_back({extraFd, POLLIN, 0});
    const std::size_t first = fds.size();
    for (const auto& c : connections_)
        fds.push_back({c->Fd(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return false;
    const bool extraReady = extraFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    const bool incoming = (fds[0].revents & POLLIN) != 0;

    // Connections are only dropped by Forget, so the indexes hold while
    // handlers run; each one is held while it drains.
    const std::size_t count = fds.size();
    for (std::size_t i = first; i < count && i < pollFds_.size() && i - first < connections_.size();
         ++i) {
        if (pollFds_[i].revents == 0)
            continue;
        const ConnectionPtr c = connections_[i - first];
        if (c->IsOpen() && c->Fd() == pollFds_[i].fd)
            c->Drain();
    }
    if (incoming)
        Accept();
    Forget();
    return extraReady;
}

Connection::SendOutcome CopyDataServer::SendRecord(const ConnectionPtr& to, std::uint32_t id,
                                                   std::string_view value,
                                                   std::string_view descriptor) {
    const auto data = EncodeParameterRecord(value, descriptor);
    const ConnectionPtr keep = to;
    return keep->Send(id, data.data(), data.size());
}

}  // namespace tb
