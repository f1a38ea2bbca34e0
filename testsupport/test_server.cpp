// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "commands.h"
#include "copydata_server.h"
#include "parameter_record.h"

namespace tb::test {

// Runs a copy-data server beside the test, in a forked process or a thread, and steers it over a
// socket pair. Each TestServer method packs a request with Writer and sends it through Call(); the
// Serving loop handles it between the server's own events and sends back one reply, which Reader
// unpacks. Serve() sends a status message before the first request, and the constructor waits for
// it. Requests go one at a time, and Stop() ends the loop and then collects the process or thread.
void PrintTo(const ReceivedCommand& c, std::ostream* os) {
    *os << "{code " << c.code << ", args " << c.arg << " " << c.a2 << " " << c.a3 << " " << c.a4
        << ", count " << c.count << "}";
}

namespace {

// Requests on the control channel between the test and the serving loop.
enum Op : std::uint32_t {
    kOpCommands = 1,
    kOpSend,
    kOpRaw,
    kOpBefore,
    kOpNested,
    kOpDieOn,
    kOpCloseAll,
    kOpRegistered,
    kOpStop,
};

bool WriteExact(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error; a SIGPIPE would end the
        // whole test program.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A stream socket may take part of the data, so the rest goes in the next round.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadExact(int fd, void* data, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the other end has closed. A message cut off in the middle is reported as a
        // failure too.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteMessage(int fd, std::uint32_t head, const std::vector<std::uint8_t>& payload) {
    // The header is two words in the machine's own byte order, as both ends run on one machine:
    // the request or status, then the payload's size. A stop request is 9 and 0.
    const std::uint32_t header[2] = {head, static_cast<std::uint32_t>(payload.size())};
    return WriteExact(fd, header, sizeof header) &&
           (payload.empty() || WriteExact(fd, payload.data(), payload.size()));
}

bool ReadMessage(int fd, std::uint32_t& head, std::vector<std::uint8_t>& payload) {
    std::uint32_t header[2];
    if (!ReadExact(fd, header, sizeof header))
        return false;
    head = header[0];
    payload.resize(header[1]);
    return payload.empty() || ReadExact(fd, payload.data(), payload.size());
}

struct Writer {
    std::vector<std::uint8_t> bytes;
    void U32(std::uint32_t v) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + 4);
    }
    // The length goes first, so a text may hold any bytes: "40" takes six bytes, four for the
    // length 2 and two for the characters.
    void Text(std::string_view s) {
        U32(static_cast<std::uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    // Two words in every case, so that no answer (0, 0) differs from the answer 0 (1, 0).
    void Reply(std::optional<std::int32_t> r) {
        U32(r ? 1 : 0);
        U32(static_cast<std::uint32_t>(r.value_or(0)));
    }
};

struct Reader {
    // A reference, so the vector must outlive the reader.
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    std::uint32_t U32() {
        std::uint32_t v = 0;
        // Too few bytes left give 0. The position moves on all the same, so More() turns false and
        // reading loops end; an empty reply reads as 0.
        if (at + 4 <= bytes.size())
            std::memcpy(&v, bytes.data() + at, 4);
        at += 4;
        return v;
    }
    std::string Text() {
        const std::uint32_t n = U32();
        std::string s;
        if (at + n <= bytes.size())
            s.assign(bytes.begin() + at, bytes.begin() + at + n);
        at += n;
        return s;
    }
    std::optional<std::int32_t> Reply() {
        const bool answered = U32() != 0;
        const auto v = static_cast<std::int32_t>(U32());
        return answered ? std::optional(v) : std::nullopt;
    }
    bool More() const { return at < bytes.size(); }
};

std::optional<std::int32_t> ReplyOf(const Connection::SendOutcome& o) {
    return o.answered() ? std::optional(o.result) : std::nullopt;
}

// The serving loop: the copy-data server plus the test's requests.
class Serving {
  public:
    Serving(int control, bool inChild, CopyDataServer& server)
        : control_(control), inChild_(inChild), server_(server) {
        // The handler holds this object's address, so the server must not be polled after the
        // object is gone.
        server_.SetCommandHandler(
            [this](const CopyDataServer::ConnectionPtr& from, std::uint32_t tag,
                   const std::uint8_t* data,
                   std::size_t count) { return OnCommand(from, tag, data, count); });
    }

    void Run() {
        while (!stop_) {
            // Also goes round again when a command rather than a request was served, since
            // OnCommand may have set stop_ meanwhile.
            if (!server_.Poll(-1, control_))
                continue;
            std::uint32_t op = 0;
            std::vector<std::uint8_t> payload;
            // The test's end of the channel has closed, so no more requests can come.
            if (!ReadMessage(control_, op, payload))
                break;
            Writer out;
            Handle(op, payload, out);
            // Every request gets a reply, even an empty one, because Call() and Stop() wait for
            // it.
            if (!WriteMessage(control_, 0, out.bytes))
                break;
        }
        for (const auto& c : server_.Connections())
            c->Close();
    }

  private:
    std::int32_t OnCommand(const CopyDataServer::ConnectionPtr& from, std::uint32_t tag,
                           const std::uint8_t* data, std::size_t count) {
        const CommandArgs a = DecodeCommandRecord(data, count);
        // Recorded before anything else, so a command that makes the server die is in the list as
        // well.
        commands_.push_back({static_cast<std::int32_t>(tag), a.arg, a.a2, a.a3, a.a4,
                             static_cast<std::uint32_t>(count)});
        // The latest registration wins. The pointer is weak and does not keep a dropped connection
        // alive.
        if (static_cast<std::int32_t>(tag) == CmdRegister)
            registered_ = from;
        if (dieOn_ && *dieOn_ == static_cast<std::int32_t>(tag)) {
            // The child process ends on the spot, leaving the command unanswered. In a thread
            // _exit would end the test itself, so there the connections are closed and the loop is
            // told to stop.
            if (inChild_)
                ::_exit(3);
            for (const auto& c : server_.Connections())
                c->Close();
            stop_ = true;
            return 0;
        }
        const auto before = before_.find(static_cast<std::int32_t>(tag));
        if (before != before_.end()) {
            // Taken out of the map before sending, so the records go out for one command only.
            // They are sent before this handler returns its answer, which puts them inside the
            // client's own call.
            const auto records = std::move(before->second);
            before_.erase(before);
            for (const auto& r : records)
                nested_.push_back(
                    ReplyOf(CopyDataServer::SendRecord(from, r.id, r.value, r.descriptor)));
        }
        return 1;
    }

    CopyDataServer::ConnectionPtr Registered() const {
        // A connection that has closed but still exists counts as not registered.
        const auto c = registered_.lock();
        return c && c->IsOpen() ? c : nullptr;
    }

    void Handle(std::uint32_t op, const std::vector<std::uint8_t>& payload, Writer& out) {
        Reader in{payload};
        switch (op) {
            case kOpCommands:
                for (const auto& c : commands_) {
                    // Six words per command, in the order Commands() reads them back.
                    for (std::int32_t v : {c.code, c.arg, c.a2, c.a3, c.a4})
                        out.U32(static_cast<std::uint32_t>(v));
                    out.U32(c.count);
                }
                break;
            case kOpSend: {
                const std::uint32_t tag = in.U32();
                const auto conn = Registered();
                std::optional<std::int32_t> reply;
                if (conn) {
                    // The first four bytes are the tag, written by SendData(); the rest is the
                    // data as it came, which need not be a well-formed record.
                    const std::vector<std::uint8_t> data(payload.begin() + 4, payload.end());
                    // Waits on the client, so the test's side has to keep its event loop running
                    // meanwhile; see Call().
                    reply = ReplyOf(conn->Send(tag, data.data(), data.size()));
                }
                out.Reply(reply);
                break;
            }
            case kOpRaw: {
                const auto conn = Registered();
                out.U32(conn && conn->WriteRaw(payload.data(), payload.size()) ? 1 : 0);
                break;
            }
            case kOpBefore: {
                const auto code = static_cast<std::int32_t>(in.U32());
                std::vector<OutRecord> records;
                while (in.More()) {
                    OutRecord r;
                    r.id = in.U32();
                    r.value = in.Text();
                    r.descriptor = in.Text();
                    records.push_back(std::move(r));
                }
                // A second list for the same code replaces the first.
                before_[code] = std::move(records);
                break;
            }
            case kOpNested:
                for (const auto& r : nested_)
                    out.Reply(r);
                break;
            case kOpDieOn:
                dieOn_ = static_cast<std::int32_t>(in.U32());
                break;
            case kOpCloseAll:
                for (const auto& c : server_.Connections())
                    c->Close();
                break;
            case kOpRegistered:
                out.U32(Registered() ? 1 : 0);
                break;
            case kOpStop:
                stop_ = true;
                break;
            default:
                break;
        }
    }

    int control_;
    bool inChild_;
    CopyDataServer& server_;
    bool stop_ = false;
    std::vector<ReceivedCommand> commands_;
    std::weak_ptr<Connection> registered_;
    std::map<std::int32_t, std::vector<OutRecord>> before_;
    std::vector<std::optional<std::int32_t>> nested_;
    std::optional<std::int32_t> dieOn_;
};

// Publishes the window, reports the outcome on the control channel, serves.
void Serve(int control, bool inChild, const std::string& dir, const std::string& title) {
    std::optional<CopyDataServer> server;
    try {
        // Built inside the try block so that a failure reaches the test as status 1 with the
        // exception's text.
        server.emplace(title, dir);
    } catch (const std::exception& e) {
        WriteMessage(control, 1,
                     std::vector<std::uint8_t>(e.what(), e.what() + std::strlen(e.what())));
        return;
    }
    if (!WriteMessage(control, 0, {}))
        return;
    Serving(control, inChild, *server).Run();
}

}  // namespace

struct TestServer::Loop {
    std::thread thread;
};

TestServer::TestServer(std::string linkDirectory, Options options) {
    int pair[2];
    // SOCK_CLOEXEC keeps both ends out of programs the test starts; an inherited copy would hold
    // the channel open after its owner had gone.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw std::runtime_error("socketpair failed");
    control_ = pair[0];
    const int theirs = pair[1];
    if (options.mode == Mode::Process) {
        child_ = ::fork();
        if (child_ < 0) {
            ::close(pair[0]);
            ::close(pair[1]);
            throw std::runtime_error("fork failed");
        }
        if (child_ == 0) {
            ::close(control_);
            // The child leaves with _exit after serving, so it does not run the exit handlers and
            // destructors it copied from the test.
            Serve(theirs, true, linkDirectory, options.title);
            ::_exit(0);
        }
        ::close(theirs);
    } else {
        thread_ = new Loop;
        // The thread owns its end and closes it when done, so a test still waiting for a reply
        // sees the end of the stream.
        thread_->thread =
            std::thread([theirs, dir = std::move(linkDirectory), title = options.title] {
                Serve(theirs, false, dir, title);
                ::close(theirs);
            });
    }
    std::uint32_t status = 1;
    std::vector<std::uint8_t> why;
    // Once status 0 is read, the server object exists and clients can look for it.
    if (!ReadMessage(control_, status, why) || status != 0) {
        // A constructor that throws gets no destructor call, so the process or thread is collected
        // here.
        Stop();
        throw std::runtime_error("test server did not start: " +
                                 std::string(why.begin(), why.end()));
    }
}

TestServer::~TestServer() {
    Stop();
}

void TestServer::Stop() {
    if (stopped_)
        return;
    // Set first, so the destructor does nothing after an explicit Stop() or Kill().
    stopped_ = true;
    if (control_ >= 0) {
        // The results are ignored, as the server may be dead already; both calls then simply fail.
        WriteMessage(control_, kOpStop, {});
        std::uint32_t head;
        std::vector<std::uint8_t> ignored;
        ReadMessage(control_, head, ignored);
        ::close(control_);
        control_ = -1;
    }
    if (child_ > 0) {
        int status;
        // Collects the child so that it does not stay behind as a zombie; a signal may interrupt
        // the wait.
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (thread_) {
        // Joined after the channel is closed, so the loop has seen either the stop request or the
        // end of the stream. Deleting a thread object not yet joined would end the program.
        thread_->thread.join();
        delete thread_;
        thread_ = nullptr;
    }
}

void TestServer::Kill() {
    // With a thread there is nothing to kill, and this becomes an ordinary Stop().
    if (child_ > 0 && !stopped_)
        ::kill(child_, SIGKILL);
    Stop();
}

std::vector<std::uint8_t> TestServer::Call(std::uint32_t op,
                                           const std::vector<std::uint8_t>& payload, bool pumped) {
    // The pump runs the application's code, which might call back into this object. A second
    // request on the same channel would then take the first one's reply.
    if (busy_)
        throw std::logic_error("TestServer called from inside its own SendRecord");
    // After Stop() calls give an empty reply, which the callers read as false, no answer or an
    // empty list.
    if (control_ < 0)
        return {};
    busy_ = true;
    std::vector<std::uint8_t> reply;
    bool ok = WriteMessage(control_, op, payload);
    // SendData() is the caller that asks for pumping: the client it waits for may live in this
    // very thread and can answer only if its events are handled here.
    if (ok && pumped && pump_) {
        // control_ goes when the pump kills the server.
        while (control_ >= 0) {
            pollfd p{control_, POLLIN, 0};
            // Waits 1 ms at most between pumps. A hang-up counts as ready as well, so a dead
            // server ends the loop.
            if (::poll(&p, 1, 1) > 0)
                break;
            pump_();
        }
    }
    std::uint32_t head = 0;
    // If the pump stopped the server, control_ is -1 and the read fails.
    ok = ok && ReadMessage(control_, head, reply);
    busy_ = false;
    if (!ok)
        reply.clear();
    return reply;
}

std::vector<ReceivedCommand> TestServer::Commands() {
    const auto bytes = Call(kOpCommands, {});
    Reader in{bytes};
    std::vector<ReceivedCommand> out;
    // The server does not clear its list, so each call returns all commands since the start.
    while (in.More()) {
        ReceivedCommand c;
        c.code = static_cast<std::int32_t>(in.U32());
        c.arg = static_cast<std::int32_t>(in.U32());
        c.a2 = static_cast<std::int32_t>(in.U32());
        c.a3 = static_cast<std::int32_t>(in.U32());
        c.a4 = static_cast<std::int32_t>(in.U32());
        c.count = in.U32();
        out.push_back(c);
    }
    return out;
}

bool TestServer::Registered() {
    const auto bytes = Call(kOpRegistered, {});
    Reader in{bytes};
    return in.U32() != 0;
}

std::optional<std::int32_t> TestServer::SendRecord(std::uint32_t id, std::string_view value,
                                                   std::string_view descriptor) {
    // The record's id travels as the message's tag.
    return SendData(id, EncodeParameterRecord(value, descriptor));
}

std::optional<std::int32_t> TestServer::SendData(std::uint32_t tag,
                                                 const std::vector<std::uint8_t>& data) {
    Writer w;
    w.U32(tag);
    w.bytes.insert(w.bytes.end(), data.begin(), data.end());
    const auto bytes = Call(kOpSend, w.bytes, true);
    // A real reply has eight bytes, so an empty one means the channel failed. The caller sees the
    // same as for a client that did not answer.
    if (bytes.empty())
        return std::nullopt;
    Reader in{bytes};
    return in.Reply();
}

bool TestServer::SendRaw(const std::vector<std::uint8_t>& bytes) {
    const auto reply = Call(kOpRaw, bytes);
    Reader in{reply};
    return in.U32() != 0;
}

void TestServer::SendBeforeAnswering(std::int32_t code, std::vector<OutRecord> records) {
    Writer w;
    w.U32(static_cast<std::uint32_t>(code));
    // No count is sent; the server reads records until the payload ends.
    for (const auto& r : records) {
        w.U32(r.id);
        w.Text(r.value);
        w.Text(r.descriptor);
    }
    Call(kOpBefore, w.bytes);
}

std::vector<std::optional<std::int32_t>> TestServer::NestedReplies() {
    const auto bytes = Call(kOpNested, {});
    Reader in{bytes};
    std::vector<std::optional<std::int32_t>> out;
    while (in.More())
        out.push_back(in.Reply());
    return out;
}

void TestServer::DieOnCommand(std::int32_t code) {
    Writer w;
    w.U32(static_cast<std::uint32_t>(code));
    Call(kOpDieOn, w.bytes);
}

void TestServer::CloseConnections() {
    Call(kOpCloseAll, {});
}

}  // namespace tb::test
