// SPDX-License-Identifier: GPL-3.0-or-later
// What both adapter ports do with their descriptor: write a whole command and
// read what the adapter sent, each wait bounded, each failure an AdapterLost
// that names the port.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tb::obd {

// A socket is written with send() so that a peer that went away gives an
// error instead of SIGPIPE.
enum class PortKind { Line, Socket };

// "what name: reason; advice" (no advice when it is empty).
[[noreturn]] void ThrowLost(const std::string& what, const std::string& name, int error,
                            const std::string& advice = {});

void WriteAll(int fd, PortKind kind, std::string_view bytes, const std::string& name);

// Waits up to `timeout` for the first byte; empty on time-out. `hangup` is
// the reason given when the port is readable with nothing to read.
std::string ReadSome(int fd, PortKind kind, std::chrono::milliseconds timeout,
                     const std::string& name, int hangup);

}  // namespace tb::obd
