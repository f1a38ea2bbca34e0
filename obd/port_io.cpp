// SPDX-License-Identifier: GPL-3.0-or-later
#include "port_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "adapter_port.h"

namespace tb::obd {

// Moves bytes through a descriptor for both kinds of port and reports failure by throwing
// AdapterLost, so a caller gets either a result or an exception. Writing loops until the whole
// view has gone; reading waits once and returns at most one buffer, so a caller that needs a
// complete reply has to call again. Nothing here closes the descriptor: it stays with the port
// object.
void ThrowLost(const std::string& what, const std::string& name, int error,
               const std::string& advice) {
    throw AdapterLost(
        what + " " + name + ": " + std::strerror(error) + (advice.empty() ? "" : "; " + advice),
        advice);
}

void WriteAll(int fd, PortKind kind, std::string_view bytes, const std::string& name) {
    while (!bytes.empty()) {
        const ssize_t n = kind == PortKind::Socket
                              ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                              : ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            // The second is allowed per wait, not per command, since each partial write may start
            // a new wait. A time-out or a hang-up ends as EIO.
            if (::poll(&p, 1, 1000) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                ThrowLost("write stalled on", name, EIO);
            continue;
        }
        ThrowLost("write failed on", name, n < 0 ? errno : EIO);
    }
}

std::string ReadSome(int fd, PortKind kind, std::chrono::milliseconds timeout,
                     const std::string& name, int hangup) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, int(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        ThrowLost("wait failed on", name, errno);
    if (ready == 0)
        return {};
    char buffer[512];
    const ssize_t n = kind == PortKind::Socket ? ::recv(fd, buffer, sizeof buffer, 0)
                                               : ::read(fd, buffer, sizeof buffer);
    if (n > 0)
        return std::string(buffer, std::size_t(n));
    // Poll can report data that is not there when the read comes; that counts as a time-out, not
    // as a lost adapter.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return {};
    // Readable with nothing to read: the other end hung up.
    ThrowLost("connection lost on", name, n < 0 ? errno : hangup);
}

}  // namespace tb::obd
