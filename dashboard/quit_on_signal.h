// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM, SIGINT and SIGHUP end the event loop cleanly, as closing the
// window does, and end a wait for the server's answer at once; a second one,
// while the program is still busy, ends it at once.
#pragma once

namespace tb {

// Needs the application object; call once.
void QuitOnTerminationSignals();

}  // namespace tb
