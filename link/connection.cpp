#include "connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

namespace tb {

namespace {
constexpr std::size_t kReadChunk = 16384;
}

Connection::Connection(int fd) : fd_(fd) {}

Connection::~Connection() {
    if (fd_ >= 0)
        ::close(fd_);
}

void Connection::Close() {
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    if (onClose_) {
        auto observer = std::move(onClose_);
        onClose_ = nullptr;
        observer();
    }
}

bool Connection::WriteRaw(const std::uint8_t* bytes, std::size_t size) {
    return WriteAll(bytes, size);
}

bool Connection::WriteAll(const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        if (fd_ < 0)
            return false;
        const ssize_t n = ::send(fd_, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The peer is not reading; keep taking in what it sends meanwhile
            // so that two writers can never block each other.
            pollfd p{fd_, static_cast<short>(POLLOUT | (peerClosed_ ? 0 : POLLIN)), 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR)
                return false;
            if ((p.revents & POLLIN) && !peerClosed_) {
                std::uint8_t* into = decoder_.Prepare(kReadChunk);
                const ssize_t got = ::recv(fd_, into, kReadChunk, MSG_DONTWAIT);
                if (got > 0)
                    decoder_.Commit(static_cast<std::size_t>(got));
                if (got == 0)
                    peerClosed_ = true;
            }
            continue;
        }
        return false;
    }
    return true;
}

bool Connection::ReadSome(bool blocking, std::size_t* got) {
    if (got)
        *got = 0;
    while (fd_ >= 0) {
        if (peerClosed_)
            return false;
        std::uint8_t* into = decoder_.Prepare(kReadChunk);
        const ssize_t n = ::recv(fd_, into, kReadChunk, blocking ? 0 : MSG_DONTWAIT);
        if (n > 0) {
            decoder_.Commit(static_cast<std::size_t>(n));
            if (got)
                *got = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && !blocking && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n == 0)
            peerClosed_ = true;
        return false;
    }
    return false;
}

Connection::Pending* Connection::FindPending(std::uint32_t seq) {
    for (auto& p : pending_)
        if (p.seq == seq && !p.answered)
            return &p;
    return nullptr;
}

void Connection::HandleSend(Frame& frame, std::exception_ptr& failure) {
    std::int32_t result = 0;
    if (handler_) {
        // A copy: the handler may replace itself.
        auto handler = handler_;
        try {
            result = handler(frame.tag, frame.data.data(), frame.data.size());
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (fd_ >= 0) {
        out_.clear();
        AppendReplyFrame(out_, frame.seq, result);
        if (!WriteAll(out_.data(), out_.size()))
            Close();
    }
}

bool Connection::HandleBuffered(std::exception_ptr& failure) {
    Frame frame;
    while (fd_ >= 0) {
        const auto status = decoder_.Next(frame);
        if (status == FrameDecoder::Status::NeedMore)
            return true;
        if (status == FrameDecoder::Status::Error) {
            Close();
            return false;
        }
        if (frame.kind == kFrameReply) {
            Pending* p = FindPending(frame.seq);
            if (p == nullptr) {
                Close();
                return false;
            }
            if (p->abandoned) {
                pending_.erase(pending_.begin() + (p - pending_.data()));
            } else {
                p->answered = true;
                p->result = frame.result;
            }
            continue;
        }
        HandleSend(frame, failure);
    }
    return false;
}

Connection::SendOutcome Connection::Send(std::uint32_t tag, const std::uint8_t* data,
                                         std::size_t count) {
    using Status = SendOutcome::Status;
    if (fd_ < 0)
        return {Status::WriteFailed, 0};
    const std::uint32_t seq = nextSeq_++;
    // out_ is free again once written: no handler runs inside WriteAll.
    out_.clear();
    AppendSendFrame(out_, seq, tag, data, count);
    if (!WriteAll(out_.data(), out_.size())) {
        Close();
        return {Status::WriteFailed, 0};
    }
    pending_.push_back({seq, false, false, 0});

    // Leaves the entry behind, marked abandoned, when this call unwinds
    // before the reply came: the reply is still due and is then dropped.
    struct Guard {
        Connection& c;
        std::uint32_t seq;
        bool done = false;
        ~Guard() {
            if (done)
                return;
            for (auto it = c.pending_.begin(); it != c.pending_.end(); ++it) {
                if (it->seq != seq)
                    continue;
                if (it->answered)
                    c.pending_.erase(it);
                else
                    it->abandoned = true;
                return;
            }
        }
    } guard{*this, seq};

    // A handler's failure does not end the wait: the reply is still awaited,
    // then the failure goes on to the caller.
    std::exception_ptr failure;
    SendOutcome outcome{Status::Closed, 0};
    for (;;) {
        // Everything whole in the buffer, also what came behind our reply:
        // no readiness is signalled for bytes already read.
        HandleBuffered(failure);
        const auto p = std::find_if(pending_.begin(), pending_.end(),
                                    [&](const Pending& q) { return q.seq == seq && q.answered; });
        if (p != pending_.end()) {
            outcome = {Status::Answered, p->result};
            pending_.erase(p);
            break;
        }
        if (fd_ < 0 || !ReadSome(true)) {
            Close();
            pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                          [&](const Pending& q) { return q.seq == seq; }),
                           pending_.end());
            break;
        }
    }
    guard.done = true;
    if (failure)
        std::rethrow_exception(failure);
    return outcome;
}

void Connection::Drain() {
    if (fd_ < 0)
        return;
    bool alive = true;
    // Take in what is readable now, then handle it in order. Enough for one
    // whole frame is read at most: the rest waits in the socket (and keeps it
    // readable), so a peer that floods cannot grow the buffer without bound.
    while (alive && decoder_.Buffered() < kSendHeaderSize + kMaxFrameData) {
        std::size_t got = 0;
        alive = ReadSome(false, &got);
        // A short read took all there was; asking again would only say so.
        if (got < kReadChunk)
            break;
    }
    std::exception_ptr failure;
    HandleBuffered(failure);
    if (!alive)
        Close();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace tb
