// SIGTERM and SIGINT end the event loop cleanly, as closing the window does;
// a second one, while the program is still busy, ends it at once.
#pragma once

namespace tb {

// Needs the application object; call once.
void QuitOnTerminationSignals();

}  // namespace tb
