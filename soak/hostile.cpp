// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostile.h"

#include <cstdint>

#include "commands.h"
#include "frame.h"

namespace tb::soak {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sends the dashboard malformed data and frames through a test server and checks after each group
// that a good record is still answered. The small builders put frames together by hand, numbers
// low byte first, so that a header can disagree with what follows it. The damage rises in three
// groups: odd records that must be answered, frames that cost the connection, and a close in the
// middle of a reply, which replaces the server. A failed reconnection ends the run, as the later
// cases need a connected dashboard.
void U32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Sixteen bytes, four to a word. The count is written as given and not checked against any data,
// which the torn and oversized frames rely on.
Bytes Header(std::uint32_t kind, std::uint32_t seq, std::uint32_t tag, std::uint32_t count) {
    Bytes b;
    for (std::uint32_t v : {kind, seq, tag, count})
        U32(b, v);
    return b;
}

// Adds no zero byte; a caller that wants one appends it.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Byte values 1..255, the zero byte's place left to the caller.
Bytes EveryByteValue() {
    Bytes b;
    for (int v = 1; v < 256; ++v)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// A value text and a descriptor at byte 30, as the server lays them out.
Bytes Record(const Bytes& value, const Bytes& descriptor) {
    Bytes b = value;
    // Pads with zeros up to the descriptor, so the value "2" is followed by 29 of them. A value
    // longer than 30 bytes would be cut.
    b.resize(30, 0);
    b.insert(b.end(), descriptor.begin(), descriptor.end());
    return b;
}

}  // namespace

std::size_t Registrations(test::TestServer& server) {
    std::size_t n = 0;
    // Covers the whole command list of this server object, so callers compare with an earlier
    // count; a new server starts from none.
    for (const auto& c : server.Commands())
        n += c.code == CmdRegister ? 1 : 0;
    return n;
}

HostileFigures RunHostileServer(std::unique_ptr<test::TestServer>& server,
                                const HostileHooks& hooks) {
    HostileFigures f;
    // Captures the caller's pointer by reference, so after the server is replaced it speaks to the
    // new one.
    const auto stillAnswers = [&](const std::string& after) {
        const auto answer = server->SendRecord(56, "14.2");
        if (answer != 1)
            f.failures.push_back("after " + after + ": a good record was not answered 1");
    };

    struct Block {
        const char* name;
        std::uint32_t tag;
        Bytes data;
        std::int32_t answer;
    };
    Bytes withZero = EveryByteValue();
    withZero.push_back(0);
    // The expected answer follows the id, not the state of the data: damaged records of known ids
    // are answered 1, the last two 0.
    const std::vector<Block> blocks = {
        {"a value without its zero byte", 1, Text("57"), 1},
        {"thirty bytes and no zero byte", 80, Bytes(30, 'x'), 1},
        {"a descriptor without its zero byte", 89, Record(Text("2"), Text("Errors,pcs")), 1},
        {"a value in every byte value", 80, withZero, 1},
        {"a value in every byte value without a zero byte", 83, EveryByteValue(), 1},
        {"a descriptor in every byte value", 84, Record(Text("1.5"), withZero), 1},
        {"an empty record", 56, {}, 1},
        {"the largest count", 83, Bytes(kMaxFrameData, 'A'), 1},
        {"a record of an id nobody subscribed", 4242, EveryByteValue(), 0},
        {"a command record sent back", static_cast<std::uint32_t>(CmdRegister), Bytes(16, 0), 0},
    };
    for (const auto& b : blocks) {
        ++f.cases;
        const auto answer = server->SendData(b.tag, b.data);
        if (answer != b.answer)
            f.failures.push_back(std::string(b.name) + ": answered " +
                                 (answer ? std::to_string(*answer) : "nothing") + ", not " +
                                 std::to_string(b.answer));
    }
    stillAnswers("the odd records");

    // Frames the protocol refuses: the dashboard drops the connection and
    // its watchdog finds the server again.
    struct Broken {
        const char* name;
        Bytes bytes;
        bool closeAfter;
    };
    // Promises 30 bytes and delivers two, so the reader is still waiting for 28 when the close
    // comes.
    Bytes torn = Header(kFrameSend, 900, 1, 30);
    torn.insert(torn.end(), {'4', '2'});
    Bytes oversized = Header(kFrameSend, 901, 1, kMaxFrameData + 1);
    oversized.resize(oversized.size() + 64, '7');
    Bytes reply = Header(kFrameReply, 999, 1, 0);
    // Keeps three of the four header words; the count is cut off.
    reply.resize(12);
    const std::vector<Broken> broken = {
        {"a frame of an unknown kind", Header(7, 902, 1, 0), false},
        {"a count over the limit", oversized, false},
        {"a reply to a send never made", reply, false},
        {"a frame torn by a close", torn, true},
    };
    for (const auto& b : broken) {
        ++f.cases;
        // Counted before sending, as the dashboard may be back before the wait begins.
        const std::size_t before = Registrations(*server);
        server->SendRaw(b.bytes);
        if (b.closeAfter)
            server->CloseConnections();
        if (!hooks.awaitRegistration(before)) {
            f.failures.push_back(std::string(b.name) + ": the dashboard never registered again");
            return f;
        }
        stillAnswers(b.name);
    }

    // The server closes while the dashboard waits for the reply to its save
    // (sent when the engine has stopped).
    ++f.cases;
    if (server->SendRecord(11, "0") != 1)
        f.failures.push_back("engine speed 0 was not answered 1");
    // Set after engine speed 0 was answered and before the engine-time record, so that the close
    // falls within the handling of that record.
    server->DieOnCommand(CmdSave);
    (void)server->SendRecord(87, "77");
    server.reset();  // it removes its socket, so before the new one publishes
    server = hooks.newServer();
    // The new server has seen no commands, so its first registration is enough.
    if (!hooks.awaitRegistration(0)) {
        f.failures.push_back("after a close mid-reply: the dashboard never registered again");
        return f;
    }
    stillAnswers("a close mid-reply");
    return f;
}

}  // namespace tb::soak
