// SPDX-License-Identifier: GPL-3.0-or-later
// The copy-data transport between a real client and the test server over real
// sockets in a temporary link directory.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "connection.h"
#include "copydata_client.h"
#include "copydata_server.h"
#include "frame.h"
#include "link_directory.h"
#include "link_interrupt.h"
#include "parameter_record.h"
#include "temp_dir.h"
#include "test_server.h"
#include "unix_sockets.h"

namespace tb::test {
namespace {

// Runs the copy-data client against a TestServer, a scripted RawPeer that writes raw frames, or a
// bare Connection over a socket pair. A Dashboard decodes each record into seen, and its optional
// onRecord picks the answer. SendServerCommand may handle records while it waits for its reply;
// outside it, tests call OnReadable themselves or through the server's pump. Peer scripts run on
// their own thread, and the plain variables they fill are read after Join. Tests work in a
// TempDir, where a socket's file name is its window title.
struct Seen {
    std::uint32_t id;
    std::string value;
    std::string descriptor;
    bool operator==(const Seen&) const = default;
};

// A client on the test's thread that records what its handler was given.
struct Dashboard {
    explicit Dashboard(const std::string& dir, std::string title = "Tarmolink")
        : client(std::move(title), dir) {
        // The handler captures this, so a Dashboard must stay where it was built; a copy's client
        // would go on calling the old object.
        client.SetRecordHandler(
            [this](std::uint32_t tag, const std::uint8_t* data, std::size_t count) -> std::int32_t {
                const auto r = DecodeParameterRecord(tag, data, count);
                // Stored before onRecord runs, so a record whose handler throws or nests another
                // is listed too, in order of arrival.
                seen.push_back({r.id, r.value, r.descriptor});
                // Without onRecord every record is answered 1.
                return onRecord ? onRecord(r) : 1;
            });
    }
    void PumpInto(TestServer& server) {
        // The server keeps a pointer to this dashboard, so it must not pump once the dashboard is
        // gone.
        server.SetPump([this] { client.OnReadable(); });
    }
    // Reads until the connection closes or nothing more comes within a second.
    void ReadUntilClosed() {
        // OnReadable is called whether or not poll reported anything, so it has to return at once
        // on a quiet socket. That keeps the 100 rounds of 10 ms to about a second.
        for (int i = 0; i < 100 && client.Fd() >= 0; ++i) {
            pollfd p{client.Fd(), POLLIN, 0};
            ::poll(&p, 1, 10);
            client.OnReadable();
        }
    }
    CopyDataClient client;
    std::vector<Seen> seen;
    std::function<std::int32_t(const ParameterRecord&)> onRecord;
};

TEST(CopyDataLink, CommandWithNoServerIsSilentNoOp) {
    TempDir dir;
    Dashboard d(dir.path());
    d.client.SendServerCommand(CmdRegister, 1);
    d.client.SendServerCommand(CmdSave, 0);
    EXPECT_EQ(d.client.Fd(), -1);
    // A socket file nobody listens on is no server either.
    CopyDataClient stale("Tarmolink", dir.path());
    {
        // The socket is bound but not listening, and closing it leaves its file behind: the name
        // is found, yet the connect fails.
        const int fd = BoundSocket(dir.file("Tarmolink"));
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    stale.SendServerCommand(CmdSave, 0);
    EXPECT_EQ(stale.Fd(), -1);
}

TEST(CopyDataLink, CommandRecordIsSixteenBytesWithZeroTrailers) {
    // The same through a server in a thread and in another process.
    for (const auto mode : {TestServer::Mode::Thread, TestServer::Mode::Process}) {
        TempDir dir;
        TestServer server(dir.path(), {.mode = mode});
        Dashboard d(dir.path());
        d.client.SendServerCommand(CmdRegister, 4321);
        d.client.SendServerCommand(CmdSubscribe, 87);
        // -1 and the distinct 2, 3, 4 show that sign and order survive, while the two calls above
        // leave their trailers out and must arrive with zeros. The last field of each expected
        // command, 16, is the size of the record.
        d.client.SendServerCommand(CmdSelectTroubleCode, -1, 2, 3, 4);
        const std::vector<ReceivedCommand> expected = {
            {CmdRegister, 4321, 0, 0, 0, 16},
            {CmdSubscribe, 87, 0, 0, 0, 16},
            {CmdSelectTroubleCode, -1, 2, 3, 4, 16},
        };
        EXPECT_EQ(server.Commands(), expected);
        // Needed before SendRecord: the answer comes from this thread, when the client's socket is
        // read.
        d.PumpInto(server);
        EXPECT_EQ(server.SendRecord(87, "1"), 1);
    }
}

TEST(CopyDataLink, LaterCommandsReuseTheConnection) {
    TempDir dir;
    TestServer server(dir.path());
    std::vector<int> fds;
    CopyDataClient client("Tarmolink", dir.path());
    // The observer is told each new descriptor, so a reconnect between the three commands would
    // add a second entry.
    client.SetConnectionObserver([&](int fd) { fds.push_back(fd); });
    client.SendServerCommand(CmdRegister, 1);
    client.SendServerCommand(CmdSave, 0);
    client.SendServerCommand(CmdSave, 0);
    ASSERT_EQ(fds.size(), 1u);
    EXPECT_EQ(fds[0], client.Fd());
    EXPECT_EQ(server.Commands().size(), 3u);
}

TEST(CopyDataLink, RecordAnswerReachesTheServer) {
    TempDir dir;
    TestServer server(dir.path());
    Dashboard d(dir.path());
    d.PumpInto(server);
    // nullopt means that no answer came, which is different from an answer of 0.
    EXPECT_EQ(server.SendRecord(87, "12"), std::nullopt) << "nobody registered yet";
    d.client.SendServerCommand(CmdRegister, 1);
    EXPECT_EQ(server.SendRecord(87, "12"), 1);
    d.onRecord = [](const ParameterRecord&) { return 0; };
    EXPECT_EQ(server.SendRecord(134, "3.5", "Расход,л/ч"), 0);
    // Two records and not three: the one sent before the registration never reached the handler.
    const std::vector<Seen> expected = {{87, "12", ""}, {134, "3.5", "Расход,л/ч"}};
    EXPECT_EQ(d.seen, expected);
}

TEST(CopyDataLink, LongValueKeepsItsDescriptor) {
    TempDir dir;
    TestServer server(dir.path());
    Dashboard d(dir.path());
    d.PumpInto(server);
    d.client.SendServerCommand(CmdRegister, 1);
    // 29 characters and their zero byte fill the 30 bytes ahead of the descriptor exactly.
    const std::string value29(29, '7');
    EXPECT_EQ(server.SendRecord(131, value29, "Temp,C"), 1);
    ASSERT_EQ(d.seen.size(), 1u);
    EXPECT_EQ(d.seen[0], (Seen{131, value29, "Temp,C"}));
}

TEST(CopyDataLink, RecordSentWhileServerAnswersCommandIsHandledNested) {
    TempDir dir;
    TestServer server(dir.path());
    Dashboard d(dir.path());
    d.client.SendServerCommand(CmdRegister, 1);
    server.SendBeforeAnswering(CmdSave, {{87, "12", ""}, {84, "90", "Engine,C"}});
    // The first nested record's handler sends a command in turn.
    bool sentFromHandler = false;
    // Sending from the handler leaves two commands open at once, CmdSave and CmdSubscribe, so each
    // reply has to find its own send by sequence number. The flag limits this to one extra
    // command, and the answers 1 and 0 tell the two records apart.
    d.onRecord = [&](const ParameterRecord& r) {
        if (r.id == 87 && !sentFromHandler) {
            sentFromHandler = true;
            d.client.SendServerCommand(CmdSubscribe, 5);
        }
        return r.id == 87 ? 1 : 0;
    };
    d.client.SendServerCommand(CmdSave, 0);
    const std::vector<Seen> expected = {{87, "12", ""}, {84, "90", "Engine,C"}};
    EXPECT_EQ(d.seen, expected);
    const std::vector<std::optional<std::int32_t>> replies = {1, 0};
    EXPECT_EQ(server.NestedReplies(), replies);
    const auto commands = server.Commands();
    // Register, save and the handler's subscribe, which reached the server while the save was
    // still unanswered.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[1].code, CmdSave);
    EXPECT_EQ(commands[2], (ReceivedCommand{CmdSubscribe, 5}));
}

TEST(CopyDataLink, ServerDyingMidSendEndsTheSendAndRestartIsFound) {
    TempDir dir;
    Dashboard d(dir.path());
    {
        // A server in its own process can die in the middle of a command without taking the test
        // along.
        TestServer server(dir.path(), {.mode = TestServer::Mode::Process});
        d.client.SendServerCommand(CmdRegister, 1);
        server.DieOnCommand(CmdSave);
        d.client.SendServerCommand(CmdSave, 0);  // must return: the server is gone
        EXPECT_EQ(d.client.Fd(), -1);
        // Killed servers leave their socket behind.
        struct stat st {};
        EXPECT_EQ(::lstat(dir.file("Tarmolink").c_str(), &st), 0);
    }
    // The new server has to take over the socket file left behind, and the client, without a
    // connection now, looks the name up again on its next command.
    TestServer restarted(dir.path());
    d.client.SendServerCommand(CmdRegister, 2);
    EXPECT_EQ(restarted.Commands(), (std::vector<ReceivedCommand>{{CmdRegister, 2}}));
}

TEST(CopyDataLink, GoneConnectionIsLookedUpAfreshOnce) {
    TempDir dir;
    Dashboard d(dir.path());
    {
        // The server goes away at the end of this block while the client still holds its
        // descriptor.
        TestServer first(dir.path());
        d.client.SendServerCommand(CmdRegister, 1);
    }
    // The client has not read the close yet: its next write fails.
    TestServer second(dir.path());
    // The write on the old connection fails, so the command cannot have been carried out and may
    // be repeated on a new one. The second server must see it exactly once.
    d.client.SendServerCommand(CmdSave, 0);
    EXPECT_EQ(second.Commands(), (std::vector<ReceivedCommand>{{CmdSave, 0}}));
    EXPECT_NE(d.client.Fd(), -1);
}

TEST(CopyDataLink, KilledServerWhileDashboardAnswersEndsCleanly) {
    TempDir dir;
    // Declared before the server here, so the server and its pump are destroyed while the
    // dashboard still exists.
    Dashboard d(dir.path());
    TestServer server(dir.path(), {.mode = TestServer::Mode::Process});
    d.PumpInto(server);
    d.client.SendServerCommand(CmdRegister, 1);
    d.onRecord = [&](const ParameterRecord&) {
        // The server dies between sending the record and getting its answer, so the client replies
        // into a closed connection. That must end in a closed client, not in SIGPIPE, which would
        // end the test program.
        server.Kill();
        return 1;
    };
    EXPECT_EQ(server.SendRecord(87, "1"), std::nullopt);
    d.ReadUntilClosed();
    EXPECT_EQ(d.client.Fd(), -1);
    d.client.SendServerCommand(CmdSave, 0);  // no server: a no-op
}

// Splits each word into four bytes, lowest first, so 65537 becomes 1, 0, 1, 0.
std::vector<std::uint8_t> Le(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> out;
    for (auto w : words)
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
    return out;
}

TEST(CopyDataLink, ProtocolErrorClosesTheConnection) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // A send's words are kind, sequence, tag and count, a reply's are kind, sequence and result.
    // The client has sent one command, numbered 1, so a reply to sequence 9 matches nothing.
    const Case cases[] = {
        {"wrong kind", Le({3, 1, 87, 0})},
        {"count above 65536", Le({1, 1, 87, 65537})},
        {"reply to no outstanding send", Le({2, 9, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TestServer server(dir.path());
        Dashboard d(dir.path());
        d.client.SendServerCommand(CmdRegister, 1);
        ASSERT_TRUE(server.SendRaw(c.bytes));
        d.ReadUntilClosed();
        EXPECT_EQ(d.client.Fd(), -1);
        EXPECT_TRUE(d.seen.empty());
        // The next command finds the server again.
        d.client.SendServerCommand(CmdSave, 0);
        // Only the connection is given up after a protocol error, not the server: the next command
        // connects at once, unlike after a server that hangs.
        EXPECT_NE(d.client.Fd(), -1);
        EXPECT_EQ(server.Commands().back(), (ReceivedCommand{CmdSave, 0}));
    }
}

TEST(CopyDataLink, LargestRecordIsAccepted) {
    TempDir dir;
    TestServer server(dir.path());
    Dashboard d(dir.path());
    d.PumpInto(server);
    d.client.SendServerCommand(CmdRegister, 1);
    // The zero at byte 3 ends the value as "xxx". No other zero follows, so the descriptor runs
    // from byte 30 to the end of the data, 65536 - 30 = 65506 characters.
    std::vector<std::uint8_t> data(kMaxFrameData, 'x');
    data[3] = 0;
    EXPECT_EQ(server.SendData(87, data), 1);
    ASSERT_EQ(d.seen.size(), 1u);
    EXPECT_EQ(d.seen[0].value, "xxx");
    EXPECT_EQ(d.seen[0].descriptor.size(), kMaxFrameData - kDescriptorOffset);
}

TEST(CopyDataLink, DrainEnteredFromHandlerHandlesEachSendOnce) {
    TempDir dir;
    TestServer server(dir.path());
    Dashboard d(dir.path());
    d.client.SendServerCommand(CmdRegister, 1);
    // Two sends arrive together; the first one's handler runs a nested loop.
    std::vector<std::uint8_t> two;
    const auto first = EncodeParameterRecord("1", "");
    const auto second = EncodeParameterRecord("2", "");
    AppendSendFrame(two, 100, 87, first.data(), first.size());
    AppendSendFrame(two, 101, 87, second.data(), second.size());
    // The handler of "1" enters the drain again while the outer one is still running, and the
    // nested pass finds "2" in the same buffer. The first frame must therefore have left the
    // buffer before its handler is called, or the nested pass would handle it a second time.
    d.onRecord = [&](const ParameterRecord& r) {
        if (r.value == "1")
            d.client.OnReadable();
        return 1;
    };
    ASSERT_TRUE(server.SendRaw(two));
    // Gives up after 100 rounds, so a lost record fails the comparison below instead of hanging
    // the test.
    for (int i = 0; i < 100 && d.seen.size() < 2; ++i) {
        pollfd p{d.client.Fd(), POLLIN, 0};
        ::poll(&p, 1, 10);
        d.client.OnReadable();
    }
    const std::vector<Seen> expected = {{87, "1", ""}, {87, "2", ""}};
    EXPECT_EQ(d.seen, expected);
}

TEST(CopyDataLink, HandlerFailureIsAnsweredZeroAndPassedOn) {
    TempDir dir;
    TestServer server(dir.path());
    Dashboard d(dir.path());
    d.client.SendServerCommand(CmdRegister, 1);
    server.SendBeforeAnswering(CmdSave, {{87, "x", ""}});
    d.onRecord = [](const ParameterRecord&) -> std::int32_t { throw std::runtime_error("bad"); };
    // The exception starts in the record's handler but leaves the send only after the record was
    // answered 0 and the command's own reply was read. Thrown straight through, it would leave
    // that reply in the stream for a later command to meet.
    EXPECT_THROW(d.client.SendServerCommand(CmdSave, 0), std::runtime_error);
    EXPECT_EQ(server.NestedReplies(), (std::vector<std::optional<std::int32_t>>{0}));
    // The command still had its reply; the connection stays in step.
    d.onRecord = nullptr;
    d.client.SendServerCommand(CmdSubscribe, 1);
    EXPECT_EQ(server.Commands().back(), (ReceivedCommand{CmdSubscribe, 1}));
    EXPECT_NE(d.client.Fd(), -1);
}

// A bare peer on a socket of the link directory, scripted by the test.
class RawPeer {
  public:
    // The socket listens as soon as the constructor returns, so a client may connect before Run's
    // thread gets to accept; the connection waits in the queue.
    explicit RawPeer(const std::string& path) {
        listen_ = ListeningSocket(path, 1, 0, "raw peer cannot listen");
    }
    // The thread uses listen_, so it has to end before the descriptor is closed. A script that
    // never returns would hang the test here.
    ~RawPeer() {
        Join();
        ::close(listen_);
    }
    void Join() {
        if (thread_.joinable())
            thread_.join();
    }
    template <class Script>
    void Run(Script script) {
        // Takes one connection and closes it when the script returns, which the client sees as end
        // of stream. Locals declared after the peer are destroyed before its destructor joins, so
        // tests whose scripts capture such locals by reference call Join themselves.
        thread_ = std::thread([this, script] {
            const int fd = ::accept(listen_, nullptr, nullptr);
            script(fd);
            ::close(fd);
        });
    }
    // Reads on until n bytes are there, since a stream may deliver them in pieces. At end of
    // stream or on an error the result is shorter, and callers tell that by its size.
    static std::vector<std::uint8_t> Read(int fd, std::size_t n) {
        std::vector<std::uint8_t> b(n);
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd, b.data() + got, n - got);
            if (r <= 0)
                break;
            got += static_cast<std::size_t>(r);
        }
        b.resize(got);
        return b;
    }

  private:
    int listen_;
    std::thread thread_;
};

TEST(CopyDataLink, RecordArrivingRightBehindReplyIsNotStrandedInTheBuffer) {
    TempDir dir;
    RawPeer peer(dir.file("Tarmolink"));
    std::vector<std::uint8_t> answer;
    peer.Run([&](int fd) {
        // The command is read first because the reply has to repeat its sequence number, found in
        // bytes 4 to 7.
        const auto command = RawPeer::Read(fd, kSendHeaderSize + kCommandRecordSize);
        if (command.size() < 8)
            return;
        const std::uint32_t seq =
            command[4] | command[5] << 8 | command[6] << 16 | command[7] << 24;
        // The reply and a record in one write: they reach the dashboard together.
        std::vector<std::uint8_t> out;
        AppendReplyFrame(out, seq, 1);
        const auto record = EncodeParameterRecord("42", "");
        AppendSendFrame(out, 1, 87, record.data(), record.size());
        if (::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
            return;
        // Blocks until the dashboard has answered the record, or returns fewer bytes if it closes.
        answer = RawPeer::Read(fd, kReplyFrameSize);
    });
    Dashboard d(dir.path());
    d.client.SendServerCommand(CmdSave, 0);
    // No readiness would ever be signalled for a record already read into the
    // client's buffer, so it must have been handled by now.
    EXPECT_EQ(d.seen, (std::vector<Seen>{{87, "42", ""}}));
    peer.Join();
    // Kind 2, the record's sequence 1 and the result 1 that a Dashboard gives without onRecord.
    EXPECT_EQ(answer, (std::vector<std::uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
}

// Record i of a numbered stream: parameter 87 whose value is i, sequence i + 1.
void AppendNumberedRecord(std::vector<std::uint8_t>& out, int i) {
    const auto record = EncodeParameterRecord(std::to_string(i), "");
    AppendSendFrame(out, static_cast<std::uint32_t>(i + 1), 87, record.data(), record.size());
}

TEST(CopyDataLink, BurstOfSendsIsHandledCompletelyInOrder) {
    TempDir dir;
    RawPeer peer(dir.file("Tarmolink"));
    constexpr int kSends = 3000;  // far more than one read takes in
    std::vector<std::uint8_t> replies;
    peer.Run([&](int fd) {
        RawPeer::Read(fd, kSendHeaderSize + kCommandRecordSize);
        std::vector<std::uint8_t> out;
        // The reply to command 1 goes ahead of the records, so the registering send can finish
        // with the stream already piled up behind it.
        AppendReplyFrame(out, 1, 1);
        for (int i = 0; i < kSends; ++i) {
            AppendNumberedRecord(out, i);
        }
        std::size_t put = 0;
        // All records are written before a single reply is read. At 47 bytes or more each they
        // come to over 140,000 bytes, so the client has to keep reading while its replies collect
        // on the other side.
        while (put < out.size()) {
            const ssize_t n = ::write(fd, out.data() + put, out.size() - put);
            if (n <= 0)
                return;
            put += static_cast<std::size_t>(n);
        }
        replies = RawPeer::Read(fd, kSends * kReplyFrameSize);
    });
    Dashboard d(dir.path());
    d.client.SendServerCommand(CmdRegister, 1);
    // Bounded at 1000 rounds; what is still missing then shows in the size check below.
    for (int i = 0; i < 1000 && d.seen.size() < kSends; ++i) {
        pollfd p{d.client.Fd(), POLLIN, 0};
        ::poll(&p, 1, 10);
        d.client.OnReadable();
    }
    peer.Join();
    ASSERT_EQ(d.seen.size(), static_cast<std::size_t>(kSends));
    for (int i = 0; i < kSends; ++i)
        ASSERT_EQ(d.seen[i].value, std::to_string(i));
    ASSERT_EQ(replies.size(), kSends * kReplyFrameSize);
    // Byte 4 of a reply is the low byte of its sequence number. The last record has sequence 3000,
    // and 3000 % 256 = 184, so the last reply answers the last record.
    EXPECT_EQ(replies[(kSends - 1) * kReplyFrameSize + 4], kSends % 256);
}

// Frames as a bare peer reads them off the socket.
struct RawFrame {
    std::uint32_t kind = 0;
    std::uint32_t seq = 0;
    std::uint32_t tag = 0;    // sends
    std::int32_t result = 0;  // replies
};

// Reads one whole frame. The first twelve bytes are a complete reply; a send has a four-byte count
// and its payload behind them, which are read and dropped to keep the stream in step. Returns
// nullopt when the stream ends inside a frame.
std::optional<RawFrame> ReadFrame(int fd) {
    const auto word = [](const std::vector<std::uint8_t>& b, std::size_t at) {
        // Each byte is widened to an unsigned word before the shift; as an int, a byte of 0x80 or
        // more shifted by 24 would reach the sign bit.
        return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 |
               std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 3]} << 24;
    };
    const auto head = RawPeer::Read(fd, 12);
    if (head.size() < 12)
        return std::nullopt;
    RawFrame f{word(head, 0), word(head, 4), 0, 0};
    if (f.kind == kFrameReply) {
        f.result = static_cast<std::int32_t>(word(head, 8));
        return f;
    }
    f.tag = word(head, 8);
    const auto count = RawPeer::Read(fd, 4);
    // A count of zero reads nothing and passes, as both sizes are then 0.
    if (count.size() < 4 || RawPeer::Read(fd, word(count, 0)).size() != word(count, 0))
        return std::nullopt;
    return f;
}

// Writes everything, however little a single send takes. MSG_NOSIGNAL turns a connection closed by
// the client into a false result instead of a signal that ends the test program.
bool WriteBytes(int fd, const std::vector<std::uint8_t>& out) {
    std::size_t put = 0;
    while (put < out.size()) {
        const ssize_t n = ::send(fd, out.data() + put, out.size() - put, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        put += static_cast<std::size_t>(n);
    }
    return true;
}

// A server that sends its next record the moment it has the answer keeps the
// dashboard's socket readable: one readiness takes in what is there, but no
// more than kDrainPasses reads, so the event loop gets its turn.
TEST(CopyDataLink, SteadyStreamIsTakenInPassesAndHandledInOrder) {
    TempDir dir;
    RawPeer peer(dir.file("Tarmolink"));
    constexpr int kSends = 2000;
    int answered = 0;
    peer.Run([&](int fd) {
        RawPeer::Read(fd, kSendHeaderSize + kCommandRecordSize);
        std::vector<std::uint8_t> out;
        AppendReplyFrame(out, 1, 1);
        // In the first round out also holds the reply to the command; after that each round writes
        // one record and waits for its answer, so there is never more than one under way.
        for (int i = 0; i < kSends; ++i) {
            AppendNumberedRecord(out, i);
            if (!WriteBytes(fd, out) ||
                RawPeer::Read(fd, kReplyFrameSize).size() != kReplyFrameSize)
                return;
            ++answered;
            out.clear();
        }
    });
    Dashboard d(dir.path());
    d.client.SendServerCommand(CmdRegister, 1);
    // The largest number of records one OnReadable call handled. Records taken in during the
    // register command came before the loop and are not counted.
    std::size_t mostInOnePass = 0;
    // The limit of rounds is high because a round may bring as little as one record.
    for (int i = 0; i < 100000 && d.seen.size() < kSends; ++i) {
        pollfd p{d.client.Fd(), POLLIN, 0};
        ::poll(&p, 1, 10);
        const std::size_t before = d.seen.size();
        d.client.OnReadable();
        mostInOnePass = std::max(mostInOnePass, d.seen.size() - before);
    }
    peer.Join();
    EXPECT_EQ(answered, kSends);
    ASSERT_EQ(d.seen.size(), static_cast<std::size_t>(kSends));
    for (int i = 0; i < kSends; ++i)
        ASSERT_EQ(d.seen[i].value, std::to_string(i));
    // The peer has one record in flight at a time: one read, one record.
    EXPECT_LE(mostInOnePass, static_cast<std::size_t>(kDrainPasses));
}

TEST(LinkBounds, PeerFloodingWithoutReadingIsDroppedAndTheNextServerIsAnswered) {
    TempDir dir;
    std::size_t written = 0;
    {
        RawPeer peer(dir.file("Tarmolink"));
        peer.Run([&](int fd) {
            ReadFrame(fd);  // the command, never answered
            // Records at full speed, never reading a reply, until the
            // dashboard drops the connection (or far past any bound).
            std::vector<std::uint8_t> out;
            const auto record = EncodeParameterRecord("1", "");
            for (std::uint32_t i = 1; i <= 1000; ++i)
                AppendSendFrame(out, i, 80, record.data(), record.size());
            while (written < (std::size_t{256} << 20) && WriteBytes(fd, out))
                written += out.size();
        });
        Dashboard d(dir.path());
        // The command is never answered, so the client stays inside this send, handling records
        // and collecting replies that the peer does not read, until it drops the connection and
        // returns.
        d.client.SendServerCommand(CmdRegister, 1);
        EXPECT_EQ(d.client.Fd(), -1) << "the flooding peer was not dropped";
        peer.Join();
        // 32 MiB is an eighth of the 256 MiB at which the script stops by itself, so staying below
        // it shows that the dashboard ended the flood.
        EXPECT_LT(written, std::size_t{32} << 20) << "the dashboard took in " << written;
        // Records were handled up to the drop; the connection was not refused from the start.
        EXPECT_FALSE(d.seen.empty());
    }
    ::unlink(dir.file("Tarmolink").c_str());
    // The same name in the same directory serves a new server and a new client right after the
    // flood.
    TestServer server(dir.path());
    Dashboard d(dir.path());
    d.PumpInto(server);
    d.client.SendServerCommand(CmdRegister, 2);
    EXPECT_EQ(server.SendRecord(80, "3"), 1);
}

TEST(LinkBounds, RecordNestedPastTheBoundIsAnsweredZeroUnhandled) {
    TempDir dir;
    RawPeer peer(dir.file("Tarmolink"));
    std::vector<std::int32_t> recordReplies;  // by record, in the order answered
    std::uint32_t recordsSent = 0;
    peer.Run([&](int fd) {
        // Every command gets a new record instead of its reply, as long as
        // the records are handled; then every command is answered.
        std::vector<std::uint32_t> commands;
        const auto record = EncodeParameterRecord("5", "");
        for (;;) {
            const auto f = ReadFrame(fd);
            if (!f)
                return;
            // A send read here is a command. Its sequence number is kept and a record goes out in
            // place of the reply; the dashboard handles that record inside its waiting send, and
            // the handler sends the next command, one level deeper each round.
            if (f->kind == kFrameSend) {
                commands.push_back(f->seq);
                std::vector<std::uint8_t> out;
                AppendSendFrame(out, ++recordsSent, 87, record.data(), record.size());
                if (!WriteBytes(fd, out))
                    return;
                continue;
            }
            recordReplies.push_back(f->result);
            // onRecord returns 1, so a 0 comes from the bound. All held commands are now answered,
            // newest first, so that the innermost send returns first and the nesting unwinds.
            if (f->result == 0) {
                std::vector<std::uint8_t> out;
                for (auto it = commands.rbegin(); it != commands.rend(); ++it)
                    AppendReplyFrame(out, *it, 1);
                commands.clear();
                if (!WriteBytes(fd, out))
                    return;
            }
            // As many answers as records means that every handler has returned.
            if (recordReplies.size() == recordsSent)
                return;
        }
    });
    Dashboard d(dir.path());
    // As the engine-stopped cycle: every record sends a command.
    d.onRecord = [&](const ParameterRecord&) {
        d.client.SendServerCommand(CmdSave, 0);
        return 1;
    };
    d.client.SendServerCommand(CmdSave, 0);
    peer.Join();
    // With a bound of N, the first command draws record 1, whose handler sends command 2, and so
    // on until command N + 1 draws record N + 1. That record is answered 0 without reaching the
    // handler, so seen holds N records, and the replies are one 0 followed by N ones as the
    // handlers return.
    EXPECT_EQ(d.seen.size(), static_cast<std::size_t>(kMaxNestedRecords));
    ASSERT_EQ(recordReplies.size(), static_cast<std::size_t>(kMaxNestedRecords + 1));
    EXPECT_EQ(recordReplies.front(), 0) << "the record past the bound";
    for (std::size_t i = 1; i < recordReplies.size(); ++i)
        EXPECT_EQ(recordReplies[i], 1) << i;
}

TEST(LinkBounds, HungServerEndsTheWaitAndIsLeftAloneForAWhile) {
    TempDir dir;
    RawPeer peer(dir.file("Tarmolink"));
    // Atomic because the test's thread sets it while the peer's thread reads it.
    std::atomic<bool> release{false};
    peer.Run([&](int fd) {
        ReadFrame(fd);
        // Holds the connection open, answering nothing.
        while (!release && RawPeer::Read(fd, 1).size() == 1) {
        }
    });
    Dashboard d(dir.path());
    // Must return by itself, without an exception, once the client has waited long enough for a
    // reply that never comes.
    d.client.SendServerCommand(CmdSave, 0);
    EXPECT_EQ(d.client.Fd(), -1) << "the dead connection was kept";
    // The next commands do not try the hung server again at once.
    d.client.SendServerCommand(CmdRegister, 1);
    d.client.SendServerCommand(CmdSubscribe, 80);
    // The peer's socket is still listening, so another attempt could have connected; the
    // descriptor staying at -1 shows that none was made.
    EXPECT_EQ(d.client.Fd(), -1);
    release = true;
    peer.Join();
}

// A connection over a socket pair, with the peer's end run by the test.
struct Pair {
    // One end goes to the Connection, and the test keeps the other as a plain descriptor that the
    // destructor closes.
    Pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("socketpair");
        conn = std::make_shared<Connection>(fds[0]);
        peer = fds[1];
    }
    // The thread still reads and writes peer, so it is joined before the descriptor is closed.
    ~Pair() {
        if (thread.joinable())
            thread.join();
        ::close(peer);
    }
    std::shared_ptr<Connection> conn;
    int peer;
    std::thread thread;
};

TEST(LinkBounds, TimeSpentInOwnHandlersDoesNotCountAgainstThePeer) {
    Pair p;
    const auto record = EncodeParameterRecord("1", "");
    p.thread = std::thread([&] {
        const auto command = ReadFrame(p.peer);
        std::vector<std::uint8_t> out;
        AppendSendFrame(out, 1, 87, record.data(), record.size());
        WriteBytes(p.peer, out);
        // The peer holds back the command's reply until the record is answered, so the reply
        // cannot arrive while the handler is still sleeping.
        ReadFrame(p.peer);  // the record's answer, after the slow handler
        out.clear();
        // Sequence 0 stands in if no command could be read; it matches no send made here, and the
        // outcome below then fails.
        AppendReplyFrame(out, command ? command->seq : 0, 7);
        WriteBytes(p.peer, out);
    });
    // A handler that outlasts the reply bound, as an error report left open does.
    p.conn->SetHandler([](std::uint32_t, const std::uint8_t*, std::size_t) {
        // A second longer than the bound on a reply. If the clock ran on during the handler, the
        // send would end in a timeout and not in Answered.
        std::this_thread::sleep_for(std::chrono::milliseconds(kReplyTimeoutMs + 1000));
        return 1;
    });
    const std::uint8_t data[16] = {};
    const auto outcome = p.conn->Send(CmdSave, data, sizeof data);
    EXPECT_EQ(outcome.status, Connection::SendOutcome::Status::Answered);
    EXPECT_EQ(outcome.result, 7);
}

TEST(LinkBounds, InterruptEndsAWaitAtOnce) {
    Pair p;
    int wake[2];
    ASSERT_EQ(::pipe(wake), 0);
    // From here on a byte in this pipe ends a waiting send.
    SetLinkInterrupt(wake[0]);
    p.thread = std::thread([&] {
        ReadFrame(p.peer);  // never answered; the program is told to end instead
        const char byte = 1;
        // Written once the command has arrived, so the send is already under way when the pipe
        // becomes readable.
        EXPECT_EQ(::write(wake[1], &byte, 1), 1);
    });
    const std::uint8_t data[16] = {};
    const auto outcome = p.conn->Send(CmdSave, data, sizeof data);
    // Taken back before the pipe is closed; later tests would otherwise watch a descriptor that is
    // closed or belongs to something else.
    SetLinkInterrupt(-1);
    EXPECT_EQ(outcome.status, Connection::SendOutcome::Status::Interrupted);
    // The reply could still be on its way, so an interrupted connection is closed and not used
    // again.
    EXPECT_FALSE(p.conn->IsOpen());
    ::close(wake[0]);
    ::close(wake[1]);
}

// A listening socket that takes no connections, its queue filled as clients
// fill it while a server is out of descriptors.
struct FullServer {
    explicit FullServer(const std::string& path) {
        // The listener does not block, so accept fails at once on an empty queue. That ends the
        // loop in Empty and lets a test ask whether anybody has connected.
        listener = ListeningSocket(path, 0, SOCK_NONBLOCK, "listen");
        const sockaddr_un addr = UnixAddress(path);
        // Connects until the kernel refuses; with a backlog of 0 that takes far fewer than 64
        // tries. The sockets do not block, or the first connect beyond the queue would hang here.
        for (int i = 0; i < 64; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
                ::close(fd);
                break;
            }
            // Kept open so that the connections go on waiting as those of live clients do.
            queued.push_back(fd);
        }
    }
    ~FullServer() {
        Close();
        for (const int fd : queued)
            ::close(fd);
    }
    // Takes every queued connection in and closes it.
    void Empty() {
        // Closing the client ends does not take their connections off the queue; accepting them
        // below does.
        for (const int fd : queued)
            ::close(fd);
        queued.clear();
        for (int accepted; (accepted = ::accept(listener, nullptr, nullptr)) >= 0;)
            ::close(accepted);
    }
    void Close() {
        if (listener >= 0)
            ::close(listener);
        // Marks the listener as closed, since the destructor calls Close again and the number may
        // belong to another descriptor by then.
        listener = -1;
    }
    int listener = -1;
    std::vector<int> queued;
};

TEST(LinkBounds, ConnectingToAServerThatTakesNoConnectionsDoesNotBlock) {
    TempDir dir;
    FullServer server(dir.file("Tarmolink"));
    std::atomic<bool> returned{false};
    // Runs on its own thread, so a connect that blocks shows as a flag still unset after 6000
    // waits of 10 ms, one minute, and does not hang the test. Whether a connection came about does
    // not matter.
    std::thread connector([&] {
        const int fd = ConnectToWindow(dir.path(), "Tarmolink");
        if (fd >= 0)
            ::close(fd);
        returned = true;
    });
    for (int i = 0; i < 6000 && !returned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(returned) << "connect() blocked on a full queue";
    server.Close();  // wakes a blocked connect
    connector.join();
}

// A server whose queue stays full (out of descriptors, say) costs one connect
// wait, not one per command: a start-up's twenty-odd commands would otherwise
// hold the window for ten seconds and more.
TEST(LinkBounds, ServerTakingNoConnectionsIsLeftAloneForAWhile) {
    TempDir dir;
    FullServer server(dir.file("Tarmolink"));
    Dashboard d(dir.path());
    // Meets the full queue and gives up after its one wait for a connection.
    d.client.SendServerCommand(CmdSave, 0);
    EXPECT_EQ(d.client.Fd(), -1);
    // The queue is emptied; the commands that follow still leave the server alone.
    server.Empty();
    d.client.SendServerCommand(CmdRegister, 1);
    d.client.SendServerCommand(CmdSubscribe, 80);
    EXPECT_EQ(d.client.Fd(), -1);
    // The queue was emptied and has room again, so a connection waiting here could only come from
    // one of the two later commands.
    EXPECT_LT(::accept(server.listener, nullptr, nullptr), 0) << "the saturated server was tried again";
}

TEST(LinkDirectory, WindowIsFoundByTitleIgnoringAsciiCaseInByteOrder) {
    TempDir dir;
    // In byte order: a regular file and a socket nobody listens on are
    // skipped, then "TarmoLink" precedes "tarmolink".
    std::ofstream(dir.file("TARMOLINK")) << "not a socket";
    {
        const int fd = BoundSocket(dir.file("TARMOLINk"));
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // The lower-case server starts first, so the choice of "TarmoLink" shows that the byte order
    // of the names decides and not the order of starting: 'T' is 0x54 and 't' is 0x74.
    // "Tarmolink2" must not match, as the whole title counts.
    TestServer lower(dir.path(), {.title = "tarmolink"});
    TestServer mixed(dir.path(), {.title = "TarmoLink"});
    TestServer other(dir.path(), {.title = "Tarmolink2"});
    Dashboard d(dir.path());
    d.client.SendServerCommand(CmdRegister, 1);
    EXPECT_EQ(mixed.Commands().size(), 1u);
    EXPECT_TRUE(lower.Commands().empty());
    EXPECT_TRUE(other.Commands().empty());
}

TEST(LinkDirectory, CyrillicTitleIsFoundByItsBytes) {
    TempDir dir;
    const std::string title = "\xD2\xE0\xF0\xEC\xEE";  // Windows-1251
    TestServer server(dir.path(), {.title = title});
    Dashboard d(dir.path(), title);
    d.client.SendServerCommand(CmdSave, 0);
    EXPECT_EQ(server.Commands().size(), 1u);
    // Differs from the title in its first byte, 0xF2 against 0xD2. They are 0x20 apart, just as
    // ASCII cases are, so a comparison that folded all bytes would find the server and give it a
    // second command.
    Dashboard other(dir.path(), "\xF2\xE0\xF0\xEC\xEE");  // only ASCII ignores case
    other.client.SendServerCommand(CmdSave, 0);
    EXPECT_EQ(server.Commands().size(), 1u);
}

TEST(LinkDirectory, ListenerRunningAsAnotherUserIsNotTheWindow) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";
    TempDir dir;
    // The socket file is the user's, but the process listening on it is not.
    const int fd = BoundSocket(dir.file("Tarmolink"));
    ASSERT_GE(fd, 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The socket was bound by root, but the child changes to user 65534 before it calls listen, so
    // the file and the listening process belong to different users.
    const pid_t child = ::fork();
    if (child == 0) {
        char c = (::setuid(65534) == 0 && ::listen(fd, 4) == 0) ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1)
            ::_exit(1);
        // Answers a command, should one ever get through.
        const int conn = ::accept(fd, nullptr, nullptr);
        const auto command = RawPeer::Read(conn, kSendHeaderSize + kCommandRecordSize);
        if (command.size() == kSendHeaderSize + kCommandRecordSize) {
            std::vector<std::uint8_t> reply;
            // The low byte is enough for the sequence number of a client's first command.
            AppendReplyFrame(reply, command[4], 1);
            if (::write(conn, reply.data(), reply.size()) < 0)
                ::_exit(1);
        }
        ::pause();
        ::_exit(0);
    }
    ::close(fd);
    char c = 0;
    // Waits for the child's report, so the client does not try before the socket is listening; 'n'
    // means that the change of user or the listen failed.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    Dashboard d(dir.path());
    d.client.SendServerCommand(CmdRegister, 1);
    EXPECT_EQ(d.client.Fd(), -1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(LinkDirectory, DirectoryOpenToOthersIsRefusedWithMessage) {
    TempDir dir;
    const std::string link = dir.file("copydata");
    // The server starts while the directory is still private, so the client's refusal below is due
    // to the changed mode and not to a missing window.
    TestServer server(link);
    ASSERT_EQ(::chmod(link.c_str(), 0755), 0);
    Dashboard d(link);
    testing::internal::CaptureStderr();
    d.client.SendServerCommand(CmdRegister, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.client.Fd(), -1);
    // The message has to name the directory as well as the reason.
    EXPECT_NE(err.find(link), std::string::npos) << err;
    EXPECT_NE(err.find("open to group or others"), std::string::npos) << err;
    // A server that cannot publish its window throws, where a client's command merely does
    // nothing.
    EXPECT_THROW(CopyDataServer("Other", link), std::runtime_error);
    ASSERT_EQ(::chmod(link.c_str(), 0700), 0);
    EXPECT_TRUE(server.Commands().empty());
}

TEST(LinkDirectory, MissingDirectoryIsCreatedPrivate) {
    TempDir dir;
    const std::string link = dir.file("copydata");
    Dashboard d(link);
    // Even a command that finds no server leaves the directory behind, closed to group and others.
    d.client.SendServerCommand(CmdSave, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(LinkDirectory, DefaultFollowsRuntimeDirOnlyWhenAbsoluteDirectory) {
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string fallback = "/tmp/copydata-" + std::to_string(::getuid());
    TempDir dir;
    // A trailing slash must not be doubled in the result. A relative path, a directory that does
    // not exist and an empty string each lead to the fallback, which has the user's id in its
    // name.
    const struct {
        std::string runtime;
        std::string expected;
    } cases[] = {
        {dir.path(), dir.path() + "/copydata"},
        {dir.path() + "/", dir.path() + "/copydata"},
        {"relative/dir", fallback},
        {dir.file("missing"), fallback},
        {"", fallback},
    };
    for (const auto& c : cases) {
        setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
        EXPECT_EQ(DefaultLinkDirectory(), c.expected) << c.runtime;
    }
    // An unset variable is a case apart from an empty one and gives the same fallback.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(DefaultLinkDirectory(), fallback);
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(LinkDirectory, TitlesThatCannotNameASocketAreRejected) {
    EXPECT_TRUE(IsValidTitle("Tarmolink"));
    // The longest title allowed has 100 characters. As the title serves as a file name in the link
    // directory, a slash or ".." would point somewhere else.
    EXPECT_TRUE(IsValidTitle(std::string(100, 'a')));
    EXPECT_FALSE(IsValidTitle(std::string(101, 'a')));
    EXPECT_FALSE(IsValidTitle(""));
    EXPECT_FALSE(IsValidTitle("a/b"));
    EXPECT_FALSE(IsValidTitle(".."));
    // The explicit length keeps the zero byte in the string; built from the literal alone it would
    // be just "a", without the zero under test.
    EXPECT_FALSE(IsValidTitle(std::string("a\0b", 3)));
}

TEST(CopyDataServerPublish, GarbageFromOneClientClosesOnlyThatConnection) {
    TempDir dir;
    TestServer server(dir.path());
    // These mirror the client's protocol errors from the other side. The server has sent nothing
    // on such a connection, so a reply to sequence 1 has no send to belong to.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"wrong kind", Le({7, 1, 64, 16})},
        {"count above 65536", Le({1, 1, 64, 0x7FFFFFFF})},
        {"reply to no outstanding send", Le({2, 1, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = ConnectToWindow(dir.path(), "Tarmolink");
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.bytes.size()));
        pollfd p{fd, POLLIN, 0};
        // A closed connection counts as readable, so this wakes on the close; five seconds bound
        // the wait.
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        char byte;
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "the server closes the connection";
        ::close(fd);
    }
    Dashboard d(dir.path());
    d.client.SendServerCommand(CmdSave, 0);
    // The three broken connections left no command behind, and the server still takes new clients.
    EXPECT_EQ(server.Commands(), (std::vector<ReceivedCommand>{{CmdSave, 0}}));
}

TEST(CopyDataServerPublish, StaleSocketIsReplacedLiveOneIsNot) {
    TempDir dir;
    {
        // Killing the process leaves its socket file in the directory with nobody listening on it.
        TestServer crashed(dir.path(), {.mode = TestServer::Mode::Process});
        crashed.Kill();
    }
    CopyDataServer server("Tarmolink", dir.path());  // replaces the stale socket
    // This time the socket under that name is being listened on, so the second constructor must
    // throw.
    EXPECT_THROW(CopyDataServer("Tarmolink", dir.path()), std::runtime_error)
        << "a second window of the same name must not steal the live one's socket";
}

TEST(CopyDataServerPublish, SocketIsRemovedAtExit) {
    TempDir dir;
    { CopyDataServer server("Tarmolink", dir.path()); }
    struct stat st {};
    // lstat failing means that the name itself is gone from the directory.
    EXPECT_NE(::lstat(dir.file("Tarmolink").c_str(), &st), 0);
}

}  // namespace
}  // namespace tb::test
