// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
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

// An adapter that refused ATH0 keeps its headers on every data line.
TEST(ElmReply, AnswersWithHeadersOfEveryBusForm) {
    struct Case {
        const char* raw;
        const char* command;
        std::vector<Bytes> messages;
    };
    const Case cases[] = {
        {"7E8 03 41 0D 37\r\r", "010D", {{0x41, 0x0D, 0x37}}},
        {"7E803410D37\r", "010D", {{0x41, 0x0D, 0x37}}},
        {"18DAF110 04 41 0C 1A F8\r", "010C", {{0x41, 0x0C, 0x1A, 0xF8}}},
        {"48 6B 10 41 0D 37 F8\r", "010D", {{0x41, 0x0D, 0x37}}},  // checksum dropped
        {"SEARCHING...\r7E8 06 41 00 BE 3F A8 13\r7E9 06 41 00 98 18 80 11\r", "0100",
         {{0x41, 0x00, 0xBE, 0x3F, 0xA8, 0x13}, {0x41, 0x00, 0x98, 0x18, 0x80, 0x11}}},
        // ISO-TP: a first frame with the length, consecutive frames padded.
        {"7E8 10 0A 43 04 01 33 03 01\r7E8 21 41 23 C0 01 00 00 00\r", "03",
         {{0x43, 0x04, 0x01, 0x33, 0x03, 0x01, 0x41, 0x23, 0xC0, 0x01}}},
        // Two modules' frames interleaved are kept apart by their identifiers.
        {"7E8 10 08 43 03 01 33 03 01\r7E9 02 43 00\r7E8 21 41 23 00 00 00 00 00\r", "03",
         {{0x43, 0x00}, {0x43, 0x03, 0x01, 0x33, 0x03, 0x01, 0x41, 0x23}}},
        {"7E8 21 41 23\r", "03", {}},  // a consecutive frame without its first one
        {"NO DATA\r", "010D", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseElmReply(c.raw, c.command, true).messages, c.messages) << c.raw;
    // Without the header flag a header line is no data of the PID asked.
    bool found = true;
    PidData(ParseElmReply("7E803410D37\r", "010D"), 0x0D, &found);
    EXPECT_FALSE(found);
    // With it, a line without headers keeps all its bytes: no receiver
    // (6B or F1) where the older buses have theirs.
    EXPECT_EQ(ParseElmReply("4100BE3FA813\r", "0100", true).messages,
              (std::vector<Bytes>{{0x41, 0x00, 0xBE, 0x3F, 0xA8, 0x13}}));
}

// An adapter may refuse ATH0 with its headers off, or take it and keep them:
// only the answer tells.
TEST(ElmReply, HeadersAreToldByTheShapeOfTheSupportedAnswer) {
    struct Case {
        const char* raw;
        std::optional<bool> headers;
    };
    const Case cases[] = {
        {"4100BE3FA813\r\r", false},
        {"41 00 BE 3F A8 13 \r\r", false},
        {"0100\r4100BE3FA813\r", false},  // echo still on
        {"SEARCHING...\r4100BE3FA813\r410098188011\r", false},
        {"7E8 06 41 00 BE 3F A8 13\r", true},
        {"SEARCHING...\r7E9064100981880 11\r7E8064100BE3FA813\r", true},
        {"18DAF110064100BE3FA813\r", true},
        {"48 6B 10 41 00 BE 3F A8 13 C4\r", true},
        {"86 F1 10 41 00 BE 3F A8 13 0A\r", true},  // ISO 14230
        {"NO DATA\r", std::nullopt},
        {"UNABLE TO CONNECT\r", std::nullopt},
        {"410C1AF8\r", std::nullopt},  // another command's answer
        {"OK\r", std::nullopt},
        {"4100BE3F\r", std::nullopt},  // too short for a bitmap
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeadersFromSupportedAnswer(c.raw), c.headers) << c.raw;
}

// A late answer (to a command the bridge gave up on) never passes for the
// answer of the command sent now.
TEST(ElmReply, RepliesAreMatchedToTheirCommand) {
    struct Case {
        const char* raw;
        const char* command;
        bool headers;
        bool answers;
    };
    const Case cases[] = {
        {"410D37\r", "010D", false, true},
        {"410C1AF8\r", "010D", false, false},
        {"010C\r410C1AF8\r", "010D", false, false},  // with its echo
        {"7E8 04 41 0C 1A F8\r", "010D", true, false},
        {"7E8 03 41 0D 37\r", "010D", true, true},
        {"4100BE3FA813\r", "0120", false, false},
        {"NO DATA\r", "010D", false, true},
        {"CAN ERROR\r", "0120", false, true},
        {"7F 01 12\r", "010D", false, true},  // the module's refusal
        {"\x01\xFE\r", "010C", false, true},  // noise: this answer, unreadable
        {"OK\r", "010D", false, false},      // a setting's
        {"ELM327 v1.5\r", "0100", false, false},
        {"43010133\r", "03", false, true},
        {"NO DATA\r", "03", false, true},
        {"410D37\r", "03", false, false},
        {"OK\r", "ATE0", false, true},
        {"?\r", "ATH0", false, true},
        {"410D37\r", "ATE0", false, false},
        {"7E8 03 41 0D 37\r", "ATS0", false, false},  // header data, read without headers
        {"ELM327 v1.5\r", "ATL0", false, false},
        {"\r\rELM327 v1.5\r\r", "ATZ", false, true},
        {"OK\r", "ATZ", false, false},
        {"410C1AF8\r", "ATZ", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnswersCommand(ParseElmReply(c.raw, c.command, c.headers), c.command), c.answers)
            << c.command << " <- " << c.raw;
}

// With headers on, several modules may answer one request: the engine's
// value is taken (7E8, the lowest sender address), else the first module's.
TEST(ElmReply, EngineModuleIsPreferredAmongSeveral) {
    struct Case {
        const char* raw;
        bool headers;
        std::uint8_t speed;
    };
    const Case cases[] = {
        {"7E9 03 41 0D 00\r7E8 03 41 0D 37\r", true, 0x37},
        {"7E8 03 41 0D 37\r7E9 03 41 0D 00\r", true, 0x37},
        {"18DAF118 03 41 0D 00\r18DAF110 03 41 0D 37\r", true, 0x37},
        {"18DAF11A 03 41 0D 00\r18DAF118 03 41 0D 37\r", true, 0x37},
        {"7EA 03 41 0D 00\r7E9 03 41 0D 37\r", true, 0x00},  // no engine: the first
        {"48 6B 18 41 0D 00 0C\r48 6B 10 41 0D 37 3B\r", true, 0x37},
        {"410D00\r410D37\r", false, 0x00},  // without headers nobody is known
    };
    for (const Case& c : cases) {
        bool found = false;
        EXPECT_EQ(PidData(ParseElmReply(c.raw, "010D", c.headers), 0x0D, &found),
                  Bytes{c.speed})
            << c.raw;
        EXPECT_TRUE(found) << c.raw;
    }
}

}  // namespace
}  // namespace tb::obd
