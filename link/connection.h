// One copy-data connection, the same on both sides of the link. Send blocks
// until its reply arrives and, while it waits, handles the peer's sends nested
// (a handler may send in turn) and records replies to outer sends. Drain
// handles what is readable now without blocking, for event loops. Frames are
// taken out of the buffer before they are handled, so Drain and Send may be
// entered again from inside a handler (a nested modal loop). A protocol error,
// the peer's close or a failed write closes the connection. A handler that
// throws has its send answered 0; the exception goes on to the caller once
// the call has done its work (a Send has its reply).
//
// Keep a std::shared_ptr to the connection across Send and Drain: a handler
// may drop its owner's reference while the call is still on the stack.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "frame.h"

namespace tb {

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

    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

    SendOutcome Send(std::uint32_t tag, const std::uint8_t* data, std::size_t count);
    void Drain();
    void Close();

    // Writes bytes as they are, for tests of malformed frames; false if it fails.
    bool WriteRaw(const std::uint8_t* bytes, std::size_t size);

  private:
    struct Pending {
        std::uint32_t seq;
        bool answered;
        bool abandoned;  // its Send unwound by an exception; the reply is dropped
        std::int32_t result;
    };

    bool WriteAll(const std::uint8_t* bytes, std::size_t size);
    // Reads what arrives; blocking waits for at least one byte. False at end
    // of file or on an error (the connection is then closed).
    bool ReadSome(bool blocking, std::size_t* got = nullptr);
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
};

}  // namespace tb
