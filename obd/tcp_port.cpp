// SPDX-License-Identifier: GPL-3.0-or-later
#include "tcp_port.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "port_io.h"

namespace tb::obd {

namespace {

// One connection attempt to one resolved address, bounded by the time-out.
int Connect(const addrinfo& a, int* error) {
    const int fd =
        ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            *error = errno;
            ::close(fd);
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, int(TcpPort::kConnectTimeout.count()));
        } while (ready < 0 && errno == EINTR);
        int result = ETIMEDOUT;
        socklen_t size = sizeof result;
        if (ready > 0)
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size);
        if (result != 0) {
            *error = result;
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

}  // namespace

TcpPort::TcpPort(const TcpAddress& address, std::string name) : name_(std::move(name)) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
        rc != 0)
        throw AdapterLost("cannot resolve " + name_ + ": " + ::gai_strerror(rc));
    int error = EHOSTUNREACH;
    for (const addrinfo* a = found; a && fd_ < 0; a = a->ai_next)
        fd_ = Connect(*a, &error);
    ::freeaddrinfo(found);
    if (fd_ < 0)
        ThrowLost("cannot connect to", name_, error);
    // Commands are a few bytes each: send them at once.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TcpPort::~TcpPort() {
    if (fd_ >= 0)
        ::close(fd_);
}

void TcpPort::Write(std::string_view bytes) {
    WriteAll(fd_, PortKind::Socket, bytes, name_);
}

std::string TcpPort::Read(std::chrono::milliseconds timeout) {
    return ReadSome(fd_, PortKind::Socket, timeout, name_, ECONNRESET);
}

void TcpPort::Flush() {
    char buffer[512];
    // What is already there, and no more than a few buffers of a babbling adapter.
    for (int i = 0; i < 16; ++i) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            ThrowLost("connection lost on", name_, ECONNRESET);
        if (n < 0)
            return;
    }
}

}  // namespace tb::obd
