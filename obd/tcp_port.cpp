// SPDX-License-Identifier: GPL-3.0-or-later
#include "tcp_port.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "port_io.h"

namespace tb::obd {

namespace {

// One connection attempt to one resolved address, bounded by the time-out.
int Connect(const addrinfo& a, int* error) {
    // The socket is non-blocking so that connect returns at once with EINPROGRESS and poll can
    // bound the wait.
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
        // Stands as the reason when poll times out. When the socket becomes ready, SO_ERROR
        // replaces it with 0 for a connection made or with the error that ended the attempt.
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

// A look-up of a name, on a thread of its own so that it can be given up.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int rc = EAI_AGAIN;
    addrinfo* found = nullptr;
    ~Lookup() {
        if (found)
            ::freeaddrinfo(found);
    }
};

// Look-ups that were given up and have not ended yet; past a few, no new one
// starts, so a resolver that never answers costs a bounded number of threads.
std::atomic<int> lookupsAbandoned{0};
constexpr int kMostAbandoned = 4;

// Resolves host and port within TcpPort::kResolveTimeout. A numeric address
// needs no look-up and is taken at once.
std::shared_ptr<Lookup> Resolve(const TcpAddress& address, const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    auto lookup = std::make_shared<Lookup>();
    if (::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &lookup->found) == 0)
        return lookup;
    lookup->found = nullptr;
    if (lookupsAbandoned.load() >= kMostAbandoned)
        throw AdapterLost("cannot resolve " + name + ": earlier look-ups of it have not ended");
    hints.ai_flags = AI_NUMERICSERV;
    std::thread([lookup, hints, host = address.host, port = address.port] {
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
        std::lock_guard lock(lookup->mutex);
        lookup->rc = rc;
        lookup->found = rc == 0 ? found : nullptr;
        if (lookup->finished)  // given up: nobody waits for it any more
            lookupsAbandoned.fetch_sub(1);
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    if (!lookup->done.wait_for(lock, TcpPort::kResolveTimeout, [&] { return lookup->finished; })) {
        lookup->finished = true;  // the thread sees it was given up
        lookupsAbandoned.fetch_add(1);
        throw AdapterLost("cannot resolve " + name + ": no answer from the name service within " +
                          std::to_string(TcpPort::kResolveTimeout.count() / 1000) + " s");
    }
    if (lookup->rc != 0)
        throw AdapterLost("cannot resolve " + name + ": " + ::gai_strerror(lookup->rc));
    return lookup;
}

}  // namespace

TcpPort::TcpPort(const TcpAddress& address, std::string name) : name_(std::move(name)) {
    const std::shared_ptr<Lookup> lookup = Resolve(address, name_);
    int error = EHOSTUNREACH;
    {
        std::lock_guard lock(lookup->mutex);
        for (const addrinfo* a = lookup->found; a && fd_ < 0; a = a->ai_next)
            fd_ = Connect(*a, &error);
    }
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
        // MSG_DONTWAIT returns at once when nothing is queued, which ends the flush. Sixteen
        // rounds of 512 bytes drop at most 8192 bytes.
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        // Zero bytes from a stream socket means the other end has closed, so the loss is reported
        // here rather than at the next command.
        if (n == 0)
            ThrowLost("connection lost on", name_, ECONNRESET);
        if (n < 0)
            return;
    }
}

}  // namespace tb::obd
