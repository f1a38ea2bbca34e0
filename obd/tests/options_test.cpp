// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "options.h"

namespace tb::obd {
namespace {

// ParseOptions takes a main-style argument list whose first entry is the program name, so one is
// put in front here and the cases list just the options. The vector is taken by value, so the
// insertion leaves the caller's table as it was.
std::optional<Options> Parse(std::vector<const char*> args, std::string* error) {
    args.insert(args.begin(), "tarmolink-obd");
    return ParseOptions(int(args.size()), args.data(), error);
}

// Runs a table of command lines through Parse for acceptance or refusal, then checks on three
// accepted lines that the values and the defaults land in their fields. The paths in the table
// need not exist: nothing here opens a port or a file.
TEST(Options, ValuesAreCheckedBeforeAnyPortIsOpened) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
    };
    // Numbers must be well formed to their last character: "96OO" ends in letters, "1.6l" carries
    // a unit and "1,04" has a decimal comma. Well-formed numbers must also be in range: 1.04
    // passes as a fuel factor while 0.4 and 2.5 do not, and 0.8 passes for --ve while 0 and 1.6 do
    // not. "nan" and "inf" are refused too, though standard number parsing accepts both words.
    const Case cases[] = {
        {{"--device", "/dev/rfcomm0"}, true},
        {{"--device", "/dev/ttyUSB0", "--baud", "115200", "--fuel", "diesel", "--displacement",
          "1.9"},
         true},
        {{}, false},                  // no device
        {{"--baud", "9600"}, false},  // still no device
        {{"--device", "/dev/ttyUSB0", "--baud", "12345"}, false},
        {{"--device", "/dev/ttyUSB0", "--baud", "96OO"}, false},
        {{"--device", "/dev/ttyUSB0", "--fuel", "lpg"}, false},
        {{"--device", "/dev/ttyUSB0", "--displacement", "0"}, false},
        {{"--device", "/dev/ttyUSB0", "--displacement", "nan"}, false},
        {{"--device", "/dev/ttyUSB0", "--displacement", "1.6l"}, false},
        {{"--device"}, false},
        {{"--device", "/dev/ttyUSB0", "--speed", "2"}, false},
        {{"--device", "tcp://192.168.0.10:35000"}, true},
        {{"--device", "tcp://[::1]:35000", "--log", "/tmp/obd.log"}, true},
        {{"--device", "tcp://192.168.0.10"}, false},        // no port
        {{"--device", "tcp://192.168.0.10:0"}, false},      // no such port
        {{"--device", "tcp://192.168.0.10:3500x"}, false},  //
        {{"--device", "tcp://:35000"}, false},              // no host
        {{"--device", "/dev/ttyUSB0", "--log"}, false},
        {{"--device", "/dev/ttyUSB0", "--ve", "0.8", "--fuel-factor", "1.04"}, true},
        {{"--device", "/dev/ttyUSB0", "--ve", "0"}, false},
        {{"--device", "/dev/ttyUSB0", "--ve", "1.6"}, false},
        {{"--device", "/dev/ttyUSB0", "--ve", "inf"}, false},
        {{"--device", "/dev/ttyUSB0", "--fuel-factor", "0.4"}, false},
        {{"--device", "/dev/ttyUSB0", "--fuel-factor", "2.5"}, false},
        {{"--device", "/dev/ttyUSB0", "--fuel-factor", "1,04"}, false},
        {{"--device", "/dev/ttyUSB0", "--record", "/tmp/drive.rec"}, true},
        {{"--device", "/dev/ttyUSB0", "--record", ""}, false},
    };
    for (const Case& c : cases) {
        // A new string for each case, so that a message left by an earlier refusal cannot pass for
        // this one's.
        std::string error;
        const auto options = Parse(c.args, &error);
        // The last argument labels a failure, as it is mostly the one under test. The empty
        // command line needs its own branch, because back() on an empty vector is undefined.
        EXPECT_EQ(bool(options), c.ok) << (c.args.empty() ? "" : c.args.back()) << " " << error;
        if (!c.ok) {
            // A refusal has to come with a reason to show the user. For accepted lines the content
            // of the string is left open.
            EXPECT_FALSE(error.empty());
        }
    }
    std::string error;
    const auto options = Parse(
        {"--device", "/dev/ttyUSB0", "--baud", "9600", "--fuel", "diesel", "--displacement", "2.2"},
        &error);
    // Stops the test here when parsing failed, since the lines below dereference the optional.
    ASSERT_TRUE(options);
    EXPECT_EQ(options->poller.device, "/dev/ttyUSB0");
    EXPECT_EQ(options->poller.baud, 9600);
    EXPECT_EQ(options->poller.fuel, FuelKind::kDiesel);
    EXPECT_DOUBLE_EQ(options->poller.displacementLitres, 2.2);
    // With the device alone given, the other settings keep their defaults; an empty record path
    // stands for no --record option, which is why an explicit empty one is refused above.
    const auto defaults = Parse({"--device", "/dev/ttyUSB0"}, &error);
    EXPECT_EQ(defaults->poller.baud, 38400);
    EXPECT_EQ(defaults->poller.volumetricEfficiency, 0.85);
    EXPECT_EQ(defaults->poller.fuelFactor, 1.0);
    EXPECT_EQ(defaults->recordPath, "");
    const auto fuel = Parse({"--device", "/dev/ttyUSB0", "--ve", "0.8", "--fuel-factor", "1.04",
                             "--record", "drive.rec"},
                            &error);
    ASSERT_TRUE(fuel) << error;
    EXPECT_EQ(fuel->poller.volumetricEfficiency, 0.8);
    EXPECT_EQ(fuel->poller.fuelFactor, 1.04);
    EXPECT_EQ(fuel->recordPath, "drive.rec");
}

// --help has to be accepted without a device, although other lines lacking one are refused. The
// usage text is searched for each option word, so a new option should be added to this list as
// well.
TEST(Options, HelpNamesEveryOptionAndTheMappingDocument) {
    std::string error;
    const auto options = Parse({"--help"}, &error);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->help);
    const std::string usage = UsageText();
    for (const char* word :
         {"--device", "tcp://", "--baud", "--fuel", "--displacement", "--ve", "--fuel-factor",
          "--log", "--record", "--help", "obd.md"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace tb::obd
