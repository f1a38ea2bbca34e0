// SPDX-License-Identifier: GPL-3.0-or-later
// Frames of the copy-data link. A send carries kind 1, seq, tag, count and
// count data bytes; a reply carries kind 2, seq and a signed result. All
// integers are little-endian. FrameDecoder is fed the bytes read from a
// connection and hands out whole frames; a wrong kind or an oversized count
// puts it in a failed state for good (the connection must be closed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb {

inline constexpr std::uint32_t kFrameSend = 1;
inline constexpr std::uint32_t kFrameReply = 2;
inline constexpr std::size_t kMaxFrameData = 65536;
inline constexpr std::size_t kSendHeaderSize = 16;
inline constexpr std::size_t kReplyFrameSize = 12;

struct Frame {
    std::uint32_t kind = 0;
    std::uint32_t seq = 0;
    std::uint32_t tag = 0;           // sends only
    std::int32_t result = 0;         // replies only
    std::vector<std::uint8_t> data;  // sends only
};

// Appends a send frame to out. count must not exceed kMaxFrameData.
void AppendSendFrame(std::vector<std::uint8_t>& out, std::uint32_t seq, std::uint32_t tag,
                     const std::uint8_t* data, std::size_t count);
void AppendReplyFrame(std::vector<std::uint8_t>& out, std::uint32_t seq, std::int32_t result);

class FrameDecoder {
  public:
    enum class Status { Frame, NeedMore, Error };

    void Feed(const std::uint8_t* bytes, std::size_t size);
    // Room for at least size bytes to be read straight into; Commit what was.
    std::uint8_t* Prepare(std::size_t size);
    void Commit(std::size_t size);

    // Takes the next whole frame out of the buffer.
    Status Next(Frame& out);
    bool Failed() const { return failed_; }
    std::size_t Buffered() const { return end_ - start_; }

  private:
    std::vector<std::uint8_t> buf_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool failed_ = false;
};

}  // namespace tb
