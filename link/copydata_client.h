// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard's end of the copy-data transport over a Unix stream socket:
// finds the window by title in the link directory, reuses the connection,
// looks the server up afresh once after a dead connection, and handles the
// server's sends nested while one of its own waits for its reply.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server_link.h"

namespace tb {

class CopyDataClient : public ServerLink {
  public:
    // Answers one inbound send (tag, data, count) with its result.
    using RecordHandler =
        std::function<std::int32_t(std::uint32_t tag, const std::uint8_t* data, std::size_t count)>;
    // Told the connection's descriptor whenever it changes (-1 when closed),
    // so an event loop can watch it. It may be told from inside OnReadable or
    // SendServerCommand, so a watcher of the old descriptor is best released
    // later (deleteLater), not destroyed there.
    using ConnectionObserver = std::function<void(int fd)>;

    // linkDirectory empty: the directory from the environment (XDG_RUNTIME_DIR
    // or /tmp/copydata-UID).
    explicit CopyDataClient(std::string title = "Tarmolink", std::string linkDirectory = {});
    ~CopyDataClient() override;
    CopyDataClient(const CopyDataClient&) = delete;
    CopyDataClient& operator=(const CopyDataClient&) = delete;

    void SetRecordHandler(RecordHandler handler);
    void SetConnectionObserver(ConnectionObserver observer);

    void SendServerCommand(std::int32_t code, std::int32_t arg, std::int32_t a2 = 0,
                           std::int32_t a3 = 0, std::int32_t a4 = 0) override;

    int Fd() const;
    // Called by the event loop when Fd() is readable: handles every complete
    // inbound send and answers it; closes the connection on a protocol error
    // or end of file.
    void OnReadable();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tb
