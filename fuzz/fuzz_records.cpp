// SPDX-License-Identifier: GPL-3.0-or-later
// The inbound side of the link: bytes from a peer go through the frame
// decoder in chunks of varying size, and every send frame's data through the
// record decoders. Nothing may be read past a frame's count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "commands.h"
#include "frame.h"
#include "parameter_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the chunk size the bytes arrive in.
    const std::size_t chunk = (data[0] % 64) + 1;
    ++data;
    --size;
    tb::FrameDecoder decoder;
    tb::Frame frame;
    for (std::size_t at = 0; at < size; at += chunk) {
        const std::size_t n = size - at < chunk ? size - at : chunk;
        decoder.Feed(data + at, n);
        for (;;) {
            const auto status = decoder.Next(frame);
            if (status != tb::FrameDecoder::Status::Frame)
                break;
            if (frame.kind != tb::kFrameSend)
                continue;
            if (frame.data.size() > tb::kMaxFrameData)
                std::abort();
            // An exact-size copy, so that a read past count is caught.
            const std::vector<std::uint8_t> block(frame.data);
            const std::uint8_t* p = block.empty() ? nullptr : block.data();
            const auto record = tb::DecodeParameterRecord(frame.tag, p, block.size());
            if (record.value.size() > block.size())
                std::abort();
            if (!record.descriptor.empty() &&
                record.descriptor.size() + tb::kDescriptorOffset > block.size())
                std::abort();
            tb::DecodeCommandRecord(p, block.size());
        }
        if (decoder.Failed())
            break;
    }
    return 0;
}
