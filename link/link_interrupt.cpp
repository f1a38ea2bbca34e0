// SPDX-License-Identifier: GPL-3.0-or-later
#include "link_interrupt.h"

#include <poll.h>

#include <atomic>

namespace tb {

namespace {
// Holds one process-wide descriptor in an atomic, so threads can set and read it without a lock,
// and polls it without waiting.
std::atomic<int> interruptFd{-1};
}

void SetLinkInterrupt(int fd) {
    interruptFd = fd;
}

int LinkInterruptFd() {
    return interruptFd;
}

bool LinkInterrupted() {
    const int fd = interruptFd;
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace tb
