#include <gtest/gtest.h>

#include <vector>

#include "elm_reply.h"

namespace tb::obd {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ElmReply, AdapterConditionsAndNoiseNeverPassForData) {
    struct Case {
        const char* raw;
        const char* command;
        ElmStatus status;
        std::size_t messages;
    };
    const Case cases[] = {
        {"410C1AF8\r\r", "010C", ElmStatus::kOk, 1},
        {"41 0C 1A F8 \r\n\r\n", "010C", ElmStatus::kOk, 1},
        {"010C\r410C1AF8\r\r", "010C", ElmStatus::kOk, 1},  // echo still on
        {"SEARCHING...\r410C1AF8\r\r", "010C", ElmStatus::kOk, 1},
        {"BUS INIT: ...OK\r410C1AF8\r\r", "010C", ElmStatus::kOk, 1},
        {"NO DATA\r\r", "015E", ElmStatus::kNoData, 0},
        {"SEARCHING...\rUNABLE TO CONNECT\r\r", "0100", ElmStatus::kUnableToConnect, 0},
        {"BUS INIT: ...ERROR\r\r", "0100", ElmStatus::kBusError, 0},
        {"STOPPED\r\r", "010D", ElmStatus::kStopped, 0},
        {"?\r\r", "ATS0", ElmStatus::kUnknownCommand, 0},
        {"CAN ERROR\r\r", "010C", ElmStatus::kBusError, 0},
        {"BUFFER FULL\r", "010C", ElmStatus::kBusError, 0},
        {"\x01\xFE\x7F\r\r", "010C", ElmStatus::kGarbage, 0},
        {"", "010C", ElmStatus::kGarbage, 0},
        {"410C1AF\r", "010C", ElmStatus::kOk, 0},  // odd digits: kept as text, not data
        {"OK\r\r", "ATE0", ElmStatus::kOk, 0},
    };
    for (const Case& c : cases) {
        const ElmReply reply = ParseElmReply(c.raw, c.command);
        EXPECT_EQ(reply.status, c.status) << c.raw;
        EXPECT_EQ(reply.messages.size(), c.messages) << c.raw;
    }
}

TEST(ElmReply, PidDataComesFromTheMessageThatAnswersIt) {
    const ElmReply reply = ParseElmReply("410D3C\r41 0C 1A F8\r", "010C");
    bool found = false;
    EXPECT_EQ(PidData(reply, 0x0C, &found), (Bytes{0x1A, 0xF8}));
    EXPECT_TRUE(found);
    PidData(reply, 0x05, &found);
    EXPECT_FALSE(found);
}

TEST(ElmReply, TroubleCodesOfCanAndOlderBuses) {
    struct Case {
        const char* raw;
        std::vector<std::uint16_t> words;
    };
    const Case cases[] = {
        {"4300\r", {}},
        {"43010133\r", {0x0133}},
        {"4302030104F0\r", {0x0301, 0x04F0}},
        // Older buses: three codes a message, 0000 pads the last one.
        {"43013303010000\r43 01 33 03 01 00 00\r", {0x0133, 0x0301}},
        {"43 41 23 C0 01 00 00\r", {0x4123, 0xC001}},
        // A CAN message longer than a frame: its length, then numbered frames.
        {"00A\r0:430401330301\r1:410283150000AA\r", {0x0133, 0x0301, 0x4102, 0x8315}},
        // Two modules answering the same code: reported once.
        {"43010133\r43010133\r", {0x0133}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TroubleCodeWords(ParseElmReply(c.raw, "03")), c.words) << c.raw;
}

}  // namespace
}  // namespace tb::obd
