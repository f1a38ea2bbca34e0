// SPDX-License-Identifier: GPL-3.0-or-later
// The server's end of the copy-data transport: publishes a window by title in
// a link directory, accepts connections from the same user, hands every
// command record to a handler and sends parameter records synchronously on a
// chosen connection. Used by the test server and by the servers in sim/.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connection.h"

namespace tb {

class CopyDataServer {
  public:
    using ConnectionPtr = std::shared_ptr<Connection>;
    // One inbound send on `from`; the return value is the reply.
    using CommandHandler = std::function<std::int32_t(const ConnectionPtr& from, std::uint32_t tag,
                                                      const std::uint8_t* data, std::size_t count)>;

    // linkDirectory empty: the directory from the environment. Throws
    // std::runtime_error when the window cannot be published (bad title,
    // refused directory, a live window of the same title).
    explicit CopyDataServer(std::string title = "Tarmolink", std::string linkDirectory = {});
    // Closes every connection and removes the socket.
    ~CopyDataServer();
    CopyDataServer(const CopyDataServer&) = delete;
    CopyDataServer& operator=(const CopyDataServer&) = delete;

    void SetCommandHandler(CommandHandler handler) { handler_ = std::move(handler); }

    // Waits up to timeoutMs (-1: no limit) for a connection or a command and
    // handles everything that is ready. When extraFd >= 0 it is watched too;
    // returns true when it is readable. Not to be called from a handler.
    bool Poll(int timeoutMs, int extraFd = -1);

    // Sends one parameter record (tag = id) and waits for its answer, handling
    // commands that arrive meanwhile. Not answered when the connection goes.
    static Connection::SendOutcome SendRecord(const ConnectionPtr& to, std::uint32_t id,
                                              std::string_view value,
                                              std::string_view descriptor = {});

    const std::vector<ConnectionPtr>& Connections() const { return connections_; }
    const std::string& SocketPath() const { return path_; }
    int ListenFd() const { return listenFd_; }

  private:
    void Accept();
    void Forget();  // drops closed connections

    std::string path_;
    int listenFd_ = -1;
    unsigned long long inode_ = 0;
    unsigned long long device_ = 0;
    std::vector<ConnectionPtr> connections_;
    std::vector<pollfd> pollFds_;
    std::int64_t acceptPausedUntilMs_ = 0;  // steady clock
    int acceptBackoffMs_ = 0;
    CommandHandler handler_;
};

}  // namespace tb
