// SPDX-License-Identifier: GPL-3.0-or-later
#include "connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <limits>
#include <utility>

#include "link_interrupt.h"

namespace tb {

namespace {

constexpr std::size_t kReadChunk = 16384;

// Handlers running on this thread, over every connection: records nested
// through a reconnection count as well.
thread_local int handlersRunning = 0;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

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

Connection::WaitEnd Connection::WaitFor(short events, std::int64_t deadlineMs, short* revents) {
    *revents = 0;
    for (;;) {
        if (fd_ < 0)
            return WaitEnd::Closed;
        const std::int64_t left = deadlineMs - NowMs();
        if (left <= 0)
            return WaitEnd::TimedOut;
        pollfd p[2] = {{fd_, events, 0}, {LinkInterruptFd(), POLLIN, 0}};
        const int n =
            ::poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(std::min<std::int64_t>(left, 1000)));
        if (n < 0 && errno != EINTR)
            return WaitEnd::Closed;
        // Checked after every wake-up: a signal's handler has written by now.
        if (LinkInterrupted())
            return WaitEnd::Interrupted;
        if (n > 0 && p[0].revents != 0) {
            *revents = p[0].revents;
            return WaitEnd::Ready;
        }
    }
}

bool Connection::WriteAll(const std::uint8_t* bytes, std::size_t size) {
    lastWait_ = WaitEnd::Ready;
    const std::int64_t deadline = NowMs() + kReplyTimeoutMs;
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
            // so that two writers can never block each other, up to the
            // bound: a peer that floods without reading is broken.
            if (decoder_.Buffered() >= kMaxUnreadBytes)
                return false;
            short revents = 0;
            lastWait_ = WaitFor(static_cast<short>(POLLOUT | (peerClosed_ ? 0 : POLLIN)), deadline,
                                &revents);
            if (lastWait_ != WaitEnd::Ready)
                return false;
            // A peer that has closed can still take our bytes' end: the
            // next send says whether it did.
            if ((revents & POLLIN) && !peerClosed_ && !ReadSome() && !peerClosed_)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

bool Connection::ReadSome(std::size_t* got) {
    if (got)
        *got = 0;
    while (fd_ >= 0) {
        if (peerClosed_)
            return false;
        const std::size_t held = decoder_.Buffered();
        if (held >= kMaxUnreadBytes)
            return false;
        const std::size_t room = std::min(kReadChunk, kMaxUnreadBytes - held);
        std::uint8_t* into = decoder_.Prepare(room);
        const ssize_t n = ::recv(fd_, into, room, MSG_DONTWAIT);
        if (n > 0) {
            decoder_.Commit(static_cast<std::size_t>(n));
            if (got)
                *got = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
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
    if (handler_ && handlersRunning < kMaxNestedRecords) {
        // A copy: the handler may replace itself.
        auto handler = handler_;
        Wait* const wait = wait_;
        const bool timed = wait != nullptr && wait->depth == handlersRunning;
        const std::int64_t start = timed ? NowMs() : 0;
        ++handlersRunning;
        try {
            result = handler(frame.tag, frame.data.data(), frame.data.size());
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        --handlersRunning;
        // The peer cannot answer while its own send waits on this handler.
        if (timed)
            wait->excludedMs += NowMs() - start;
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
        const WaitEnd why = lastWait_;
        Close();
        if (why == WaitEnd::TimedOut)
            return {Status::TimedOut, 0};
        if (why == WaitEnd::Interrupted)
            return {Status::Interrupted, 0};
        return {Status::WriteFailed, 0};
    }
    pending_.push_back({seq, false, false, 0});
    Wait wait{handlersRunning};
    Wait* const outerWait = std::exchange(wait_, &wait);
    const std::int64_t start = NowMs();

    // Leaves the entry behind, marked abandoned, when this call unwinds
    // before the reply came: the reply is still due and is then dropped.
    struct Guard {
        Connection& c;
        std::uint32_t seq;
        Wait* outerWait;
        bool done = false;
        ~Guard() {
            c.wait_ = outerWait;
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
    } guard{*this, seq, outerWait};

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
        short revents = 0;
        const std::int64_t deadline = replyTimeoutMs_ < 0
                                          ? std::numeric_limits<std::int64_t>::max()
                                          : start + replyTimeoutMs_ + wait.excludedMs;
        const WaitEnd end = fd_ < 0 ? WaitEnd::Closed : WaitFor(POLLIN, deadline, &revents);
        if (end != WaitEnd::Ready || !ReadSome()) {
            outcome.status = end == WaitEnd::TimedOut      ? Status::TimedOut
                             : end == WaitEnd::Interrupted ? Status::Interrupted
                                                           : Status::Closed;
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
        alive = ReadSome(&got);
        // A short read took all there was; asking again would only say so.
        if (got < kReadChunk)
            break;
    }
    std::exception_ptr failure;
    HandleBuffered(failure);
    // A peer that sends its next record as soon as it has our reply often
    // has it here already: take it without going back to the event loop.
    for (int pass = 1; alive && fd_ >= 0 && !failure && pass < kDrainPasses; ++pass) {
        std::size_t got = 0;
        alive = ReadSome(&got);
        if (got == 0)
            break;
        HandleBuffered(failure);
    }
    if (!alive)
        Close();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace tb
