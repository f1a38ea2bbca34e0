// SPDX-License-Identifier: GPL-3.0-or-later
#include "unix_sockets.h"

#include <unistd.h>

#include <stdexcept>

#include "link_directory.h"

namespace tb::test {

sockaddr_un UnixAddress(const std::string& path) {
    sockaddr_un addr;
    // A Unix socket address holds its path in a small fixed array, so a long temporary directory
    // can make a path that does not fit.
    if (!SocketAddress(path, addr))
        throw std::runtime_error("socket path too long: " + path);
    return addr;
}

int BoundSocket(const std::string& path, int flags) {
    const sockaddr_un addr = UnixAddress(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | flags, 0);
    if (fd < 0)
        return -1;
    // bind creates the socket file and fails if anything already exists at the path, even a stale
    // socket.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int ListeningSocket(const std::string& path, int backlog, int flags, const std::string& what) {
    const int fd = BoundSocket(path, flags);
    // When BoundSocket gave -1, listen is skipped and there is no descriptor to close before the
    // throw.
    if (fd < 0 || ::listen(fd, backlog) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error(what);
    }
    return fd;
}

}  // namespace tb::test
