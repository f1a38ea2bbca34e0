// SPDX-License-Identifier: GPL-3.0-or-later
// A termination signal must end every wait of the link at once. A program
// names a descriptor that becomes readable when it is to end (a signalfd, or
// the read end of a pipe its signal handler writes to); every wait for a
// peer watches it, and a wait that sees it readable gives up: the connection
// is closed and the send counts as not delivered. The descriptor is not read.
#pragma once

namespace tb {

// -1: none (the default).
void SetLinkInterrupt(int fd);
int LinkInterruptFd();
// Whether the descriptor is readable now.
bool LinkInterrupted();

}  // namespace tb
