// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "pid_decoders.h"

namespace tb::obd {
namespace {

// Each row gives a PID, its raw data bytes A, B and so on, and the physical value expected from
// them. Full-scale rows such as FF FF would show a sum of the two bytes that is cut to 16 bits or
// treated as signed.
TEST(PidDecoders, ScalingsOfEveryPolledPid) {
    struct Case {
        std::uint8_t pid;
        std::vector<std::uint8_t> data;
        double expected;
    };
    // Worked example: 1A F8 is 26*256+248 = 6904, and a quarter of that is 1726 rpm. The
    // temperature rows carry an offset of 40, so 7B is 123-40 = 83 and 00 is -40. Pressure is A as
    // it stands, and run time is A*256+B.
    const Case cases[] = {
        {kEngineSpeed, {0x1A, 0xF8}, 1726.0},  // (A*256+B)/4
        {kEngineSpeed, {0xFF, 0xFF}, 16383.75},
        {kVehicleSpeed, {0x00}, 0.0},  // A
        {kVehicleSpeed, {0xFF}, 255.0},
        {kCoolantTemp, {0x00}, -40.0},
        {kCoolantTemp, {0x7B}, 83.0},
        {kIntakeTemp, {0x41}, 25.0},
        {kEngineLoad, {0xFF}, 100.0},  // A*100/255
        {kEngineLoad, {0x80}, 128 * 100.0 / 255},
        {kMassAirFlow, {0x01, 0x2C}, 3.0},     // (A*256+B)/100
        {kEngineFuelRate, {0x00, 0x32}, 2.5},  // (A*256+B)/20
        {kEngineFuelRate, {0xFF, 0xFF}, 3276.75},
        {kManifoldPressure, {0x65}, 101.0},
        {kRunTime, {0x01, 0x00}, 256.0},
        {kModuleVoltage, {0x37, 0x14}, 14.1},  // (A*256+B)/1000
        {kVehicleSpeed, {0x3C, 0x99}, 60.0},   // extra bytes ignored
        {kShortTermFuelTrim, {0x80}, 0.0},     // (A-128)*100/128
        {kShortTermFuelTrim, {0x00}, -100.0},
        {kLongTermFuelTrim, {0x7B}, -5 * 100.0 / 128},
        {kLongTermFuelTrim, {0xFF}, 127 * 100.0 / 128},
        {kEquivalenceRatio, {0x80, 0x00}, 1.0},  // (A*256+B)/32768
        {kEquivalenceRatio, {0x73, 0x33}, 0x7333 / 32768.0},
        {kFuelSystemStatus, {0x04, 0x00}, 4.0},  // the first system's bits
    };
    for (const Case& c : cases) {
        const auto value = DecodePid(c.pid, c.data);
        ASSERT_TRUE(value) << "pid " << int(c.pid);
        // Compares within a few units in the last place, so the decoder may multiply and divide in
        // another order than the table does.
        EXPECT_DOUBLE_EQ(*value, c.expected) << "pid " << int(c.pid);
    }
}

// Engine speed needs two bytes and gets one; vehicle speed needs one and gets none. The unknown
// PID comes with four bytes, so its refusal cannot be put down to short data.
TEST(PidDecoders, ShortOrUnknownDataGivesNothing) {
    EXPECT_FALSE(DecodePid(kEngineSpeed, std::vector<std::uint8_t>{0x1A}));
    EXPECT_FALSE(DecodePid(kVehicleSpeed, std::vector<std::uint8_t>{}));
    EXPECT_FALSE(DecodePid(0x99, std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// The first byte holds both results: 0x83 has its top bit set for the lamp, and its lower seven
// bits give 3 codes. Without that byte there is no status at all, rather than one with the lamp
// off and no codes.
TEST(PidDecoders, MonitorStatusCarriesLampAndCount) {
    const auto status = DecodeMonitorStatus(std::vector<std::uint8_t>{0x83, 0x07, 0xE5, 0x00});
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->milOn);
    EXPECT_EQ(status->troubleCodeCount, 3);
    EXPECT_FALSE(DecodeMonitorStatus(std::vector<std::uint8_t>{}));
}

// The top two bits choose the letter from P, C, B, U, the next two give the first digit, and the
// remaining twelve bits are three hex digits. So 0xF1AF splits into 11, 11 and 1AF, which reads
// U31AF.
TEST(PidDecoders, TroubleCodeWordsIntoLetterAndFourDigits) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0x0301, "P0301"}, {0x0133, "P0133"}, {0x1234, "P1234"}, {0x4123, "C0123"},
        {0x8005, "B0005"}, {0xC001, "U0001"}, {0xF1AF, "U31AF"}, {0x0000, "P0000"},
    };
    for (const auto& [word, text] : cases)
        EXPECT_EQ(TroubleCodeText(word), text) << word;
}

// The top bit of a bitmap's first byte stands for base+1 and the lowest bit of its fourth byte for
// base+32. BE is 10111110, so from base 0 it sets 01 and 03 to 07 and leaves 02 and 08 clear.
TEST(PidDecoders, SupportedBitmapsNumberFromOneAfterTheirBase) {
    SupportedPids supported;
    EXPECT_TRUE(supported.Empty());
    // 0100 -> BE 1F A8 13: 01, 03-07, 0C-10, 11, 13, 15, 1C, 1F, 20.
    supported.Add(0x00, std::vector<std::uint8_t>{0xBE, 0x1F, 0xA8, 0x13});
    // A second bitmap adds to the first instead of replacing it. From base 0x40, the leading 40
    // sets PID 42 and the closing 04 sets PID 5E.
    supported.Add(0x40, std::vector<std::uint8_t>{0x40, 0x00, 0x00, 0x04});
    EXPECT_FALSE(supported.Empty());
    for (std::uint8_t pid : {0x01, 0x04, 0x05, 0x0C, 0x0D, 0x0F, 0x10, 0x1C, 0x20, 0x42, 0x5E})
        EXPECT_TRUE(supported.Has(pid)) << int(pid);
    // Mostly direct neighbours of supported PIDs, to catch numbering that is off by one. 0x21 lies
    // in a range for which no bitmap was added, and such a PID counts as unsupported.
    for (std::uint8_t pid : {0x02, 0x08, 0x0A, 0x0B, 0x1D, 0x21, 0x41, 0x5F})
        EXPECT_FALSE(supported.Has(pid)) << int(pid);
}

}  // namespace
}  // namespace tb::obd
