// SPDX-License-Identifier: GPL-3.0-or-later
// A telemetry server for tests, built on the project's CopyDataServer.
//
//   tb::test::TempDir dir;                        // a private link directory
//   tb::test::TestServer server(dir.path());      // publishes "Tarmolink", serves in a thread
//   tb::CopyDataClient client("Tarmolink", dir.path());
//   server.SetPump([&] { client.OnReadable(); });  // the dashboard reads on this thread
//   client.SendServerCommand(tb::CmdRegister, 1234);
//   EXPECT_EQ(server.Commands().at(0), (tb::test::ReceivedCommand{tb::CmdRegister, 1234}));
//   EXPECT_EQ(server.SendRecord(87, "12"), 1);     // the dashboard's answer
//
// Nesting: server.SendBeforeAnswering(tb::CmdSave, {{87, "12"}}) makes the
// server send those records inside its handling of the next CmdSave, before it
// answers; their answers are in NestedReplies(). DieOnCommand(code) makes it
// end mid-send instead of answering (Process mode: the process dies and leaves
// its socket behind, as a crash does). Options{.mode = Mode::Process} serves
// from a forked child, which Kill() ends with SIGKILL.
//
// Every call talks to the serving loop, so call the server from the test's
// own code, never from inside a record handler that the pump runs (only a
// Process-mode Kill() may be). Records go to the connection of the latest
// CmdRegister. Once the server has died, Commands() and the rest are empty.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb::test {

struct ReceivedCommand {
    std::int32_t code = 0;
    std::int32_t arg = 0, a2 = 0, a3 = 0, a4 = 0;
    std::uint32_t count = 16;  // the record's byte count as it arrived
    bool operator==(const ReceivedCommand&) const = default;
};
void PrintTo(const ReceivedCommand& c, std::ostream* os);

struct OutRecord {
    std::uint32_t id = 0;
    std::string value;
    std::string descriptor;
};

class TestServer {
  public:
    enum class Mode { Thread, Process };
    struct Options {
        std::string title = "Tarmolink";
        Mode mode = Mode::Thread;
    };

    // Returns once the window is published; throws std::runtime_error if it
    // cannot be.
    explicit TestServer(std::string linkDirectory, Options options);
    explicit TestServer(std::string linkDirectory) : TestServer(std::move(linkDirectory), {}) {}
    // Stops serving and removes the socket (a killed server leaves it).
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Called while a SendRecord waits, when the dashboard runs on this thread.
    void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }

    std::vector<ReceivedCommand> Commands();
    bool Registered();  // a CmdRegister came on a connection still open

    // The dashboard's answer; nullopt when nobody is registered or the
    // connection went before the answer.
    std::optional<std::int32_t> SendRecord(std::uint32_t id, std::string_view value,
                                           std::string_view descriptor = {});
    // Any data block with any tag.
    std::optional<std::int32_t> SendData(std::uint32_t tag, const std::vector<std::uint8_t>& data);
    // Bytes written as they are on the registered connection.
    bool SendRaw(const std::vector<std::uint8_t>& bytes);

    void SendBeforeAnswering(std::int32_t code, std::vector<OutRecord> records);
    std::vector<std::optional<std::int32_t>> NestedReplies();
    void DieOnCommand(std::int32_t code);
    void CloseConnections();

    void Kill();  // Process mode: SIGKILL at once; Thread mode: stops like the destructor
    pid_t Pid() const { return child_; }

  private:
    std::vector<std::uint8_t> Call(std::uint32_t op, const std::vector<std::uint8_t>& payload,
                                   bool pumped = false);
    void Stop();

    int control_ = -1;
    pid_t child_ = -1;
    struct Loop;
    Loop* thread_ = nullptr;
    std::function<void()> pump_;
    bool busy_ = false;
    bool stopped_ = false;
};

}  // namespace tb::test
