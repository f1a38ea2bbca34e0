// SPDX-License-Identifier: GPL-3.0-or-later
// Unix stream sockets at a path, as the tests' own peers and stale sockets
// make them.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace tb::test {

// The address of the socket at `path`; throws std::runtime_error when the
// path does not fit.
sockaddr_un UnixAddress(const std::string& path);

// A stream socket (of `flags`: SOCK_NONBLOCK, SOCK_CLOEXEC) bound to `path`;
// -1 when it cannot be.
int BoundSocket(const std::string& path, int flags = 0);

// The same, listening with `backlog`; throws std::runtime_error(`what`) when
// it cannot.
int ListeningSocket(const std::string& path, int backlog, int flags, const std::string& what);

}  // namespace tb::test
