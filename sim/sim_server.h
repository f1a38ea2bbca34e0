// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated server's side of the link: publishes the window, takes
// registrations, subscriptions and operator commands, and sends each reading
// to every connection that registered and subscribed its id, reading the
// answer. Optionally logs every command and traces every record sent.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "copydata_server.h"
#include "telemetry.h"

namespace tb::sim {

struct ServerOptions {
    std::string title = "Tarmolink";
    std::string linkDirectory;  // empty: from the environment
    std::string logPath;        // one line per command
    std::string tracePath;      // one line per record sent, with wall-clock times
    bool quiet = false;         // no messages on standard output
};

// A command's name for the log ("CmdRegister"), or "Cmd<code>" when unknown.
std::string CommandName(std::uint32_t code);

class SimServer {
  public:
    explicit SimServer(ServerOptions options);  // throws std::runtime_error

    // Handles connections and commands for up to timeoutMs; true when extraFd
    // became readable.
    bool Poll(int timeoutMs, int extraFd = -1);

    // Returns how many of the readings were gone through: all of them unless
    // a CmdUnload came in meanwhile.
    std::size_t Publish(const std::vector<Reading>& readings);

    // How many connections have registered, the closed ones included.
    std::size_t Registered() const { return registered_; }
    std::uint64_t CommandsSeen() const { return commandsSeen_; }
    bool UnloadRequested() const { return unload_; }
    std::int32_t SelectedCode() const { return selectedCode_; }
    const std::string& SocketPath() const { return server_.SocketPath(); }

  private:
    struct Client {
        std::weak_ptr<Connection> connection;
        bool registered = false;
        std::set<std::uint32_t> ids;
    };

    std::int32_t OnCommand(const CopyDataServer::ConnectionPtr& from, std::uint32_t tag,
                           const std::uint8_t* data, std::size_t count);
    Client& ClientOf(const CopyDataServer::ConnectionPtr& c);
    void Say(const std::string& line);

    ServerOptions options_;
    CopyDataServer server_;
    std::vector<Client> clients_;
    std::ofstream log_;
    std::ofstream trace_;
    std::size_t registered_ = 0;
    std::uint64_t commandsSeen_ = 0;
    bool unload_ = false;
    std::int32_t selectedCode_ = 0;
};

}  // namespace tb::sim
