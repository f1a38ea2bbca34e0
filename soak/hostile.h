// SPDX-License-Identifier: GPL-3.0-or-later
// A server that misbehaves: records without zero bytes, texts in every byte
// value, the largest count, frames the protocol refuses, a frame torn by a
// close, and a server that closes while the dashboard waits for its reply.
// The dashboard must keep answering what it can, and find the server again
// after it dropped a broken connection.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_server.h"

namespace tb::soak {

struct HostileHooks {
    // Gives the dashboard time (or timer ticks) until it has registered once
    // more than `registrations` times; false when it does not.
    std::function<bool(std::size_t registrations)> awaitRegistration;
    // A fresh server in place of one that went.
    std::function<std::unique_ptr<test::TestServer>()> newServer;
};

struct HostileFigures {
    int cases = 0;
    std::vector<std::string> failures;
};

HostileFigures RunHostileServer(std::unique_ptr<test::TestServer>& server,
                                const HostileHooks& hooks);

std::size_t Registrations(test::TestServer& server);

}  // namespace tb::soak
