// SPDX-License-Identifier: GPL-3.0-or-later
// Command and parameter records and the frame decoder, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands.h"
#include "frame.h"
#include "parameter_record.h"

namespace tb {
namespace {

// Checks the record encoders and decoders and the frame decoder against literal bytes, so a change
// in byte order, offsets or limits shows up as a difference in a vector. The record tests call the
// codecs directly on blocks of memory. The frame tests append encoded frames to a byte vector,
// feed such bytes to a FrameDecoder and take frames back out with Next. Every test builds its own
// data and decoder, so no state passes between them and their order does not matter.
std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(CommandRecord, ArgumentsAreLittleEndianInOrder) {
    // The four different bytes of 0x01020304 come out as 4, 3, 2, 1, which shows the byte order;
    // -1 fills its word with 0xFF, and 0x7FFFFFFF has its one differing byte, 0x7F, last.
    const auto r = EncodeCommandRecord(0x01020304, -1, 0, 0x7FFFFFFF);
    const std::array<std::uint8_t, 16> expected = {4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(r, expected);
    const CommandArgs a = DecodeCommandRecord(r.data(), r.size());
    EXPECT_EQ(a.arg, 0x01020304);
    EXPECT_EQ(a.a2, -1);
    EXPECT_EQ(a.a3, 0);
    EXPECT_EQ(a.a4, 0x7FFFFFFF);
}

TEST(CommandRecord, ShortRecordReadsMissingBytesAsZero) {
    // Six bytes cover the first word and half of the second: 0x02, 0x01 read as 0x0102 once the
    // two absent high bytes count as zero.
    const std::uint8_t data[6] = {0x50, 0, 0, 0, 0x02, 0x01};
    const CommandArgs a = DecodeCommandRecord(data, sizeof data);
    EXPECT_EQ(a.arg, 0x50);
    EXPECT_EQ(a.a2, 0x0102);
    EXPECT_EQ(a.a3, 0);
    EXPECT_EQ(a.a4, 0);
    // A null pointer is a legal argument as long as the size is zero.
    EXPECT_EQ(DecodeCommandRecord(nullptr, 0).arg, 0);
}

TEST(ParameterRecord, TextsEndAtZeroByteOrEndOfDataNeverPastCount) {
    struct Case {
        const char* what;
        std::string data;
        std::size_t count;  // how much of data the record says it has
        std::string value, descriptor;
    };
    const std::string slot(30, '\0');
    const std::string v29(29, '9');
    // The descriptor starts at byte 30, so a count is 30 plus what follows: 30 + 8 characters + a
    // zero byte = 39 in the first case, 30 + 6 + 1 = 37 in the second. Value and descriptor may
    // overlap: 35 b's without a zero give a value of 35 characters and a descriptor made of bytes
    // 30 to 34.
    const Case cases[] = {
        {"value and descriptor", std::string("12\0", 3) + std::string(27, '\0') + "Rate,l/h" + '\0',
         39, "12", "Rate,l/h"},
        {"29-character value keeps its descriptor", v29 + '\0' + "Temp,C" + '\0', 37, v29,
         "Temp,C"},
        {"descriptor always from byte 30", std::string("1\0junk", 6) + std::string(24, 'x') + "D,u",
         33, "1", "D,u"},
        {"value without zero ends at count", "1234", 4, "1234", ""},
        {"value stops at count even with more bytes behind", "123456", 3, "123", ""},
        {"thirty bytes or fewer: empty descriptor", std::string(30, 'a'), 30, std::string(30, 'a'),
         ""},
        {"descriptor without zero ends at count", slot + "Name,unitXYZ", 39, "", "Name,unit"},
        {"value of 30+ bytes runs into the descriptor", std::string(35, 'b'), 35,
         std::string(35, 'b'), "bbbbb"},
        {"empty record", "", 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Copied to a block of exactly `count` bytes: a read past it is caught by ASan.
        const std::vector<std::uint8_t> block(c.data.begin(), c.data.begin() + c.count);
        const auto r = DecodeParameterRecord(87, block.empty() ? nullptr : block.data(), c.count);
        EXPECT_EQ(r.id, 87u);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.descriptor, c.descriptor);
    }
}

TEST(ParameterRecord, EncodedRecordDecodesBack) {
    // The last pair has bytes above 0x7F, which must come back unchanged, and an empty value,
    // whose terminator is then byte 0.
    const struct {
        std::string value, descriptor;
    } cases[] = {{"12", ""}, {std::string(29, '7'), "Temp,C"}, {"", "\xD0\xE0\xF1\xF5\xEE\xE4,l"}};
    for (const auto& c : cases) {
        const auto data = EncodeParameterRecord(c.value, c.descriptor);
        // An empty descriptor still takes its terminating byte. The test stops here on failure
        // because the next check indexes into data.
        ASSERT_GE(data.size(), kDescriptorOffset + 1);
        EXPECT_EQ(data[c.value.size()], 0);
        const auto r = DecodeParameterRecord(5, data.data(), data.size());
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.descriptor, c.descriptor);
    }
}

TEST(FrameDecoder, FramesFedByteByByteComeOutWhole) {
    std::vector<std::uint8_t> wire;
    const auto payload = Bytes("abc");
    AppendSendFrame(wire, 7, 87, payload.data(), payload.size());
    AppendReplyFrame(wire, 3, -2);
    AppendSendFrame(wire, 8, 64, nullptr, 0);
    FrameDecoder d;
    std::vector<Frame> got;
    Frame f;
    // One byte per call puts a break at every possible place, so the decoder has to keep an
    // unfinished header or payload from one Feed to the next.
    for (std::uint8_t b : wire) {
        d.Feed(&b, 1);
        while (d.Next(f) == FrameDecoder::Status::Frame)
            got.push_back(f);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, kFrameSend);
    EXPECT_EQ(got[0].seq, 7u);
    EXPECT_EQ(got[0].tag, 87u);
    EXPECT_EQ(got[0].data, payload);
    EXPECT_EQ(got[1].kind, kFrameReply);
    EXPECT_EQ(got[1].seq, 3u);
    EXPECT_EQ(got[1].result, -2);
    EXPECT_EQ(got[2].tag, 64u);
    EXPECT_TRUE(got[2].data.empty());
    // The three frames account for every byte fed; a leftover would be taken for the start of the
    // next frame.
    EXPECT_EQ(d.Buffered(), 0u);
}

TEST(FrameDecoder, SendHeaderIsLittleEndianOnTheWire) {
    std::vector<std::uint8_t> wire;
    const std::uint8_t one = 0xAB;
    AppendSendFrame(wire, 0x0201, 0x0403, &one, 1);
    // Kind 1, sequence 0x0201 as 1, 2, 0, 0, tag 0x0403 as 3, 4, 0, 0 and the count 1 make up the
    // 16-byte header, with the payload behind it.
    const std::vector<std::uint8_t> expected = {1, 0, 0, 0, 1, 2, 0, 0,   3,
                                                4, 0, 0, 1, 0, 0, 0, 0xAB};
    EXPECT_EQ(wire, expected);
    wire.clear();
    AppendReplyFrame(wire, 5, -1);
    // A reply is three words without a count: kind 2, sequence 5, result -1.
    EXPECT_EQ(wire, (std::vector<std::uint8_t>{2, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(FrameDecoder, WrongKindOrOversizedCountFailsForGood) {
    // The limit itself is legal: 65536 merely waits for its payload, while 65537 fails on the
    // header alone. The last count, 0xFFFFFFF0, is negative when read as signed and wraps to 0
    // when the 16 header bytes are added in 32 bits.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        FrameDecoder::Status status;
    } cases[] = {
        {"kind 0", {0, 0, 0, 0}, FrameDecoder::Status::Error},
        {"kind 3", {3, 0, 0, 0}, FrameDecoder::Status::Error},
        {"count 65537",
         {1, 0, 0, 0, 1, 0, 0, 0, 87, 0, 0, 0, 0x01, 0x00, 0x01, 0x00},
         FrameDecoder::Status::Error},
        {"count 65536 is allowed",
         {1, 0, 0, 0, 1, 0, 0, 0, 87, 0, 0, 0, 0x00, 0x00, 0x01, 0x00},
         FrameDecoder::Status::NeedMore},
        {"count near 2^32",
         {1, 0, 0, 0, 1, 0, 0, 0, 87, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF},
         FrameDecoder::Status::Error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameDecoder d;
        d.Feed(c.bytes.data(), c.bytes.size());
        Frame f;
        EXPECT_EQ(d.Next(f), c.status);
        if (c.status == FrameDecoder::Status::Error) {
            std::vector<std::uint8_t> good;
            // This frame is valid by itself, but after a bad header nothing tells where the next
            // frame starts, so the decoder must not pick up again.
            AppendReplyFrame(good, 1, 1);
            d.Feed(good.data(), good.size());
            EXPECT_EQ(d.Next(f), FrameDecoder::Status::Error) << "a failed stream stays failed";
        }
    }
}

TEST(FrameDecoder, OversizedSendIsRefusedAtTheSender) {
    std::vector<std::uint8_t> wire;
    const std::vector<std::uint8_t> big(kMaxFrameData + 1);
    EXPECT_THROW(AppendSendFrame(wire, 1, 1, big.data(), big.size()), std::length_error);
    // The size is checked before anything is appended; a header without its payload would put
    // every later frame out of step.
    EXPECT_TRUE(wire.empty());
}

}  // namespace
}  // namespace tb
