// SPDX-License-Identifier: GPL-3.0-or-later
// One copy-data connection, the same on both sides of the link. Send blocks
// until its reply arrives and, while it waits, handles the peer's sends nested
// (a handler may send in turn) and records replies to outer sends. Drain
// handles what is readable now without blocking, for event loops, and what
// the peer sends meanwhile, in at most kDrainPasses reads. Frames are
// taken out of the buffer before they are handled, so Drain and Send may be
// entered again from inside a handler (a nested modal loop). A protocol error,
// the peer's close or a failed write closes the connection. A handler that
// throws has its send answered 0; the exception goes on to the caller once
// the call has done its work (a Send has its reply).
//
// Keep a std::shared_ptr to the connection across Send and Drain: a handler
// may drop its owner's reference while the call is still on the stack.
//
// Bounds, so that no peer can hold a program for good or grow it without
// end: a peer has kReplyTimeoutMs to answer a send (unless SetReplyTimeout
// says otherwise) and to make room for what is written to it; time spent in
// this side's own handlers meanwhile does not count. Past it the connection counts as dead and is
// closed. At most kMaxUnreadBytes of the peer's bytes are held unread; a peer that sends more while
// it does not read is dropped, as for a bad frame. A send that arrives while kMaxNestedRecords
// handlers are already running on this thread is answered 0 without being handled. And every wait
// gives up at once when the program's interrupt descriptor becomes readable (link_interrupt.h).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "frame.h"

namespace tb {

// Far above any real server's answer time (microseconds to milliseconds).
inline constexpr int kReplyTimeoutMs = 5000;
// For SetReplyTimeout: a send waits for its reply as long as the peer reads.
inline constexpr int kNoReplyTimeout = -1;
// Room for many whole frames: a peer that keeps to the protocol has at most
// one send in flight per level of nesting.
inline constexpr std::size_t kMaxUnreadBytes = 1 << 20;
// No real server nests its records more than a few levels deep.
inline constexpr int kMaxNestedRecords = 32;
// Reads one Drain makes while the peer keeps sending.
inline constexpr int kDrainPasses = 16;

class Connection {
  public:
    // Answers one inbound send.
    using SendHandler =
        std::function<std::int32_t(std::uint32_t tag, const std::uint8_t* data, std::size_t count)>;

    struct SendOutcome {
        enum class Status {
            Answered,     // the peer's handler returned `result`
            WriteFailed,  // nothing reached the peer (it had gone)
            Closed,       // the connection ended before the reply
            TimedOut,     // the peer kept it waiting past kReplyTimeoutMs
            Interrupted,  // the program is ending (link_interrupt.h)
        };
        Status status = Status::Closed;
        std::int32_t result = 0;
        bool answered() const { return status == Status::Answered; }
    };

    explicit Connection(int fd);  // takes the connected descriptor
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Without a handler every inbound send is answered 0.
    void SetHandler(SendHandler handler) { handler_ = std::move(handler); }
    // Called once when the connection closes, for whatever reason.
    void SetCloseObserver(std::function<void()> observer) { onClose_ = std::move(observer); }

    // The bound on a send's wait for its reply (kReplyTimeoutMs by default).
    // The bound on making room for a write always holds.
    void SetReplyTimeout(int ms) { replyTimeoutMs_ = ms; }

    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

    SendOutcome Send(std::uint32_t tag, const std::uint8_t* data, std::size_t count);
    void Drain();
    void Close();

    // Writes bytes as they are, for tests of malformed frames; false if it fails.
    bool WriteRaw(const std::uint8_t* bytes, std::size_t size);

  private:
    enum class WaitEnd { Ready, Closed, TimedOut, Interrupted };
    // One wait for the peer: its deadline moves on by the time this side's
    // own handlers ran inside it.
    struct Wait {
        int depth;  // handlers running when the wait began
        std::int64_t excludedMs = 0;
    };

    struct Pending {
        std::uint32_t seq;
        bool answered;
        bool abandoned;  // its Send unwound by an exception; the reply is dropped
        std::int32_t result;
    };

    // False when the bytes could not all be written: the peer had gone, was
    // dropped for sending too much, or the wait ended (see lastWait_).
    bool WriteAll(const std::uint8_t* bytes, std::size_t size);
    // Reads what is readable now, at most up to kMaxUnreadBytes held. False
    // at end of file, on an error or past the bound.
    bool ReadSome(std::size_t* got = nullptr);
    // Waits until the connection is readable (and writable, if asked), the
    // deadline passes or the program is interrupted.
    WaitEnd WaitFor(short events, std::int64_t deadlineMs, short* revents);
    // Handles every whole frame in the buffer; false after a protocol error.
    bool HandleBuffered(std::exception_ptr& failure);
    void HandleSend(Frame& frame, std::exception_ptr& failure);
    Pending* FindPending(std::uint32_t seq);

    int fd_;
    FrameDecoder decoder_;
    std::uint32_t nextSeq_ = 1;
    std::vector<Pending> pending_;
    bool peerClosed_ = false;
    SendHandler handler_;
    std::function<void()> onClose_;
    std::vector<std::uint8_t> out_;
    Wait* wait_ = nullptr;  // the innermost wait on this connection
    int replyTimeoutMs_ = kReplyTimeoutMs;
    WaitEnd lastWait_ = WaitEnd::Ready;
};

}  // namespace tb
