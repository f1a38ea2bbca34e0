// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame.h"

#include <cstring>
#include <stdexcept>

namespace tb {

namespace {

// Builds send and reply frames as little-endian bytes and takes them apart again. Appending only
// adds to the caller's vector, so several frames can be queued in one buffer. Incoming bytes land
// at end_, either through Feed or through Prepare, a read into the room it returns, and Commit.
// Next parses from start_ and moves it only past a frame that is there in full, so it can be
// called again after more bytes.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 24));
}

std::uint32_t GetU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

}  // namespace

void AppendSendFrame(std::vector<std::uint8_t>& out, std::uint32_t seq, std::uint32_t tag,
                     const std::uint8_t* data, std::size_t count) {
    if (count > kMaxFrameData)
        throw std::length_error("copy-data send larger than 65536 bytes");
    out.reserve(out.size() + kSendHeaderSize + count);
    PutU32(out, kFrameSend);
    PutU32(out, seq);
    PutU32(out, tag);
    PutU32(out, static_cast<std::uint32_t>(count));
    if (count > 0)
        out.insert(out.end(), data, data + count);
}

void AppendReplyFrame(std::vector<std::uint8_t>& out, std::uint32_t seq, std::int32_t result) {
    PutU32(out, kFrameReply);
    PutU32(out, seq);
    PutU32(out, static_cast<std::uint32_t>(result));
}

void FrameDecoder::Feed(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0)
        return;
    std::memcpy(Prepare(size), bytes, size);
    Commit(size);
}

std::uint8_t* FrameDecoder::Prepare(std::size_t size) {
    if (start_ == end_)
        start_ = end_ = 0;
    if (buf_.size() - end_ < size) {
        // Unread bytes slide to the front before the buffer grows. With 100 bytes, start_ 60 and
        // end_ 90, a request for 40 finds 10 free, moves 30 bytes and then has 70 free.
        if (start_ > 0) {
            std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        if (buf_.size() - end_ < size)
            buf_.resize(end_ + size);
    }
    return buf_.data() + end_;
}

// size must not exceed what Prepare was asked for; nothing here checks it.
void FrameDecoder::Commit(std::size_t size) {
    end_ += size;
}

FrameDecoder::Status FrameDecoder::Next(Frame& out) {
    if (failed_)
        return Status::Error;
    const std::size_t have = end_ - start_;
    if (have < 4)
        return Status::NeedMore;
    const std::uint8_t* p = buf_.data() + start_;
    const std::uint32_t kind = GetU32(p);
    if (kind == kFrameReply) {
        if (have < kReplyFrameSize)
            return Status::NeedMore;
        out.kind = kind;
        out.seq = GetU32(p + 4);
        out.tag = 0;
        out.result = static_cast<std::int32_t>(GetU32(p + 8));
        out.data.clear();
        start_ += kReplyFrameSize;
        return Status::Frame;
    }
    if (kind != kFrameSend) {
        failed_ = true;
        return Status::Error;
    }
    if (have < kSendHeaderSize)
        return Status::NeedMore;
    const std::uint32_t count = GetU32(p + 12);
    // Judged from the header alone, before waiting for data, so an oversized count never makes the
    // decoder buffer towards it.
    if (count > kMaxFrameData) {
        failed_ = true;
        return Status::Error;
    }
    if (have < kSendHeaderSize + count)
        return Status::NeedMore;
    out.kind = kind;
    out.seq = GetU32(p + 4);
    out.tag = GetU32(p + 8);
    out.result = 0;
    // A copy, so the frame stays valid when a later Prepare moves or reallocates buf_.
    out.data.assign(p + kSendHeaderSize, p + kSendHeaderSize + count);
    start_ += kSendHeaderSize + count;
    return Status::Frame;
}

}  // namespace tb
