#include "tcp_port.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tb::obd {

namespace {

[[noreturn]] void Lost(const std::string& what, const std::string& name, int error) {
    throw AdapterLost(what + " " + name + ": " + std::strerror(error));
}

// One connection attempt to one resolved address, bounded by the time-out.
int Connect(const addrinfo& a, int* error) {
    const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            a.ai_protocol);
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
        Lost("cannot connect to", name_, error);
    // Commands are a few bytes each: send them at once.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TcpPort::~TcpPort() {
    if (fd_ >= 0)
        ::close(fd_);
}

void TcpPort::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                Lost("write stalled on", name_, EIO);
            continue;
        }
        Lost("write failed on", name_, n < 0 ? errno : EIO);
    }
}

std::string TcpPort::Read(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, int(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        Lost("wait failed on", name_, errno);
    if (ready == 0)
        return {};
    char buffer[512];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0)
        return std::string(buffer, std::size_t(n));
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return {};
    Lost("connection lost on", name_, n < 0 ? errno : ECONNRESET);
}

void TcpPort::Flush() {
    char buffer[512];
    // What is already there, and no more than a few buffers of a babbling adapter.
    for (int i = 0; i < 16; ++i) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            Lost("connection lost on", name_, ECONNRESET);
        if (n < 0)
            return;
    }
}

}  // namespace tb::obd
