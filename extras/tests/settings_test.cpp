// SPDX-License-Identifier: GPL-3.0-or-later
// tripboard.conf and the command line: what each line and option gives, what
// is reported, and which source wins.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings.h"
#include "temp_dir.h"

namespace tb::extras {
namespace {

// Writes a settings file, loads it together with a command line, and lets the tests compare the
// resulting settings, the report and the errors. Load returns the first and the last of these and
// leaves the report and the remaining arguments in the members. It rebuilds args and empties the
// report on each call, so one test can load several times. The file itself stays between calls: a
// null file loads whatever already stands at path. path is built from dir, so dir has to be
// declared before it.
class SettingsFile : public ::testing::Test {
  protected:
    // Loads `file` (none when null) with the given options.
    Loaded Load(const char* file, std::vector<std::string> options = {}) {
        if (file) {
            std::ofstream(path, std::ios::binary) << file;
        }
        args = {"tripboard"};
        args.insert(args.end(), options.begin(), options.end());
        report.str("");
        return LoadSettings(args, report, path);
    }
    test::TempDir dir;
    std::string path = dir.file("tripboard.conf");
    std::vector<std::string> args;
    std::ostringstream report;
};

TEST_F(SettingsFile, NoFileIsEveryOptionOff) {
    const Loaded l = Load(nullptr);
    EXPECT_EQ(report.str(), "");
    EXPECT_TRUE(l.errors.empty());
    EXPECT_EQ(l.settings.night, NightMode::Off);
    EXPECT_FALSE(l.settings.stale);
    EXPECT_FALSE(l.settings.engineHot || l.settings.transmissionHot || l.settings.fuelLow);
    EXPECT_FALSE(l.settings.troubleCode);
}

// The text also varies the form: CRLF line ends, a comment after a value, a quoted number, an hour
// of one digit, and a key and switch in capitals. None of these may cause a report.
TEST_F(SettingsFile, EveryKeyIsRead) {
    const Loaded l = Load(
        "# the driver's own\r\n"
        "[display]\r\n"
        "night = auto\r\n"
        "latitude = 55.75   ; Moscow\r\n"
        "longitude = \"37.62\"\r\n"
        "night_starts = 20:30\r\n"
        "night_ends = 6:05\r\n"
        "Stale = ON\r\n"
        "[alarms]\r\n"
        "engine_hot = 105\r\n"
        "engine_hot_clear = 100\r\n"
        "transmission_hot = 120\r\n"
        "fuel_low = 5\r\n"
        "fuel_low_clear = 7.5\r\n"
        "trouble_code = yes\r\n");
    EXPECT_EQ(report.str(), "");
    const Settings& s = l.settings;
    EXPECT_EQ(s.night, NightMode::Auto);
    EXPECT_EQ(s.latitude, 55.75);
    EXPECT_EQ(s.longitude, 37.62);
    EXPECT_EQ(s.nightStarts, 20 * 60 + 30);
    EXPECT_EQ(s.nightEnds, 6 * 60 + 5);
    EXPECT_TRUE(s.stale);
    ASSERT_TRUE(s.engineHot && s.transmissionHot && s.fuelLow);
    EXPECT_EQ(s.engineHot->raise, 105);
    EXPECT_EQ(s.engineHot->clear, 100);
    // A clear threshold left out is the default gap from the alarm.
    EXPECT_EQ(s.transmissionHot->clear, 115);
    EXPECT_EQ(s.fuelLow->raise, 5);
    EXPECT_EQ(s.fuelLow->clear, 7.5);
    EXPECT_TRUE(s.troubleCode);
}

// Each bad line is reported once with its line number and skipped; the good
// lines around it still count.
TEST_F(SettingsFile, MalformedLinesAreReportedOnceWithTheirLineAndIgnored) {
    const struct {
        const char* line;
        const char* reported;  // after "<path>:2: "
    } cases[] = {
        {"night = dusk", "night = dusk: not off, on or auto; ignored"},
        {"stale = maybe", "stale = maybe: not on or off; ignored"},
        {"latitude = 55,75",
         "latitude = 55,75: not a number from -90 to 90 (the decimal point "
         "is '.'); ignored"},
        {"latitude = 95", "latitude = 95: not a number from -90 to 90; ignored"},
        {"night_starts = 25:00",
         "night_starts = 25:00: not a time of day as HH:MM (00:00 to "
         "23:59); ignored"},
        {"engine_hot = hot", "engine_hot = hot: not a number from -40 to 250, or off; ignored"},
        {"engine_hot_clear = 110",
         "engine_hot_clear = 110: must be below engine_hot (105); "
         "ignored"},
        {"brightness = 3", "brightness: unknown setting; ignored"},
        {"just words", "just words: not a setting (key = value); ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Good lines stand on both sides of the bad one. There is no section header, so these keys
        // must also be taken without one.
        const std::string file =
            std::string("stale = on\n") + c.line + "\nengine_hot = 105\nnight = on\n";
        const Loaded l = Load(file.c_str());
        EXPECT_EQ(report.str(), path + ":2: " + c.reported + "\n");
        EXPECT_TRUE(l.errors.empty());
        EXPECT_TRUE(l.settings.stale);
        EXPECT_EQ(l.settings.night, NightMode::On);
        ASSERT_TRUE(l.settings.engineHot);
        // The default gap of 5 below 105; the refused 110 must not leave a trace here.
        EXPECT_EQ(l.settings.engineHot->clear, 100);
        // Covers the two bad latitudes: a refused value leaves the setting unset and is not
        // clamped to the range.
        EXPECT_FALSE(l.settings.latitude);
    }
}

TEST_F(SettingsFile, CommandLineOverridesTheFileAndLeavesOtherArgumentsAlone) {
    // Both ways of giving a value are used, --night=off and --fuel-low followed by off. The word
    // off removes the alarm the file had set, while stale, not named here, keeps the file's value.
    const Loaded l = Load("[display]\nnight = on\nstale = on\n[alarms]\nfuel_low = 5\n",
                          {"--night=off", "-platform", "offscreen", "--fuel-low", "off",
                           "--engine-hot=110", "--engine-hot-clear=104"});
    EXPECT_TRUE(l.errors.empty());
    EXPECT_EQ(l.settings.night, NightMode::Off);
    EXPECT_TRUE(l.settings.stale);
    EXPECT_FALSE(l.settings.fuelLow);
    ASSERT_TRUE(l.settings.engineHot);
    EXPECT_EQ(l.settings.engineHot->raise, 110);
    EXPECT_EQ(l.settings.engineHot->clear, 104);
    // The toolkit's option and its value are left in their order behind the program's name.
    EXPECT_EQ(args, (std::vector<std::string>{"tripboard", "-platform", "offscreen"}));
}

TEST_F(SettingsFile, ConfigOptionNamesAnotherFile) {
    const std::string other = dir.file("other.conf");
    std::ofstream(other) << "night = on\n";
    // The file at the default path says auto, so On shows that the named file is read and has the
    // last word.
    const Loaded l = Load("night = auto\n", {"--config", other});
    EXPECT_EQ(l.settings.night, NightMode::On);
}

// A bad option ends the program before a window opens: nothing is guessed.
TEST_F(SettingsFile, BadOptionsAreErrors) {
    // The last case gives two values that are each valid alone: clearing at 4 lies under the
    // alarm's 5, and a low alarm has to clear above it. It must give one error, not one for each
    // option.
    const struct {
        std::vector<std::string> options;
        const char* error;
    } cases[] = {
        {{"--night=dusk"}, "--night=dusk: not off, on or auto"},
        {{"--stale"}, "--stale needs a value"},
        {{"--fuel-low=5", "--fuel-low-clear=4"},
         "--fuel-low-clear: fuel_low_clear = 4: must be above fuel_low (5)"},
    };
    for (const auto& c : cases) {
        const Loaded l = Load(nullptr, c.options);
        ASSERT_EQ(l.errors.size(), 1u) << c.error;
        EXPECT_EQ(l.errors[0], c.error);
    }
    EXPECT_TRUE(Load(nullptr, {"--help"}).help);
}

// What stands at the settings file's name is looked at before it is read: a
// FIFO or a folder never holds the program up, and a file others may write or
// a huge one gives no settings. Each is said once.
TEST_F(SettingsFile, AnythingButTheUsersOwnSmallFileIsSaidAndTakesNothing) {
    struct Case {
        const char* name;
        // A plain function pointer, which the lambdas convert to because they capture nothing. It
        // returns void, as ASSERT_EQ needs in the FIFO case.
        void (*make)(const std::string& path);
        const char* said;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         "is not a regular file"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "is not a regular file"},
        {"open to others",
         [](const std::string& p) {
             // The mode is set by chmod after the file is made, because the umask could strip the
             // write bits for group and others at creation.
             std::ofstream(p) << "night = on\n";
             ::chmod(p.c_str(), 0666);
         },
         "may be written by group or others"},
        {"huge",
         [](const std::string& p) {
             // The first line is a valid setting, so night staying Off shows that the file was
             // refused as a whole and not read up to some limit.
             std::ofstream(p) << "night = on\n" << std::string(70000, '#');
         },
         "not a settings file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a folder or a FIFO at this name, and the next one has to
        // start with nothing there.
        std::filesystem::remove_all(path);
        c.make(path);
        // Null, so that Load does not write: opening the FIFO for writing would wait for a reader,
        // and the others would be changed.
        const Loaded l = Load(nullptr);
        EXPECT_EQ(l.settings.night, NightMode::Off);
        EXPECT_TRUE(l.errors.empty());
        // rfind from position 0 can only match at the start, so the report has to begin with the
        // path.
        EXPECT_EQ(report.str().rfind(path + ": ", 0), 0u) << report.str();
        EXPECT_NE(report.str().find(c.said), std::string::npos) << report.str();
        EXPECT_NE(report.str().find("no settings taken from it"), std::string::npos);
        // Named with --config, the same is an error, as a missing file is.
        const Loaded named = Load(nullptr, {"--config=" + path});
        ASSERT_EQ(named.errors.size(), 1u);
        EXPECT_NE(named.errors[0].find(c.said), std::string::npos) << named.errors[0];
    }
    const Loaded missing = Load(nullptr, {"--config=" + dir.file("missing.conf")});
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0], dir.file("missing.conf") + ": no such settings file");
}

TEST_F(SettingsFile, AFileOfAnotherUserTakesNothing) {
    // Only root can give a file away, so for other users the test is skipped rather than failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file to another user";
    std::ofstream(path) << "night = on\n";
    ASSERT_EQ(::chown(path.c_str(), 64102, 64102), 0);
    const Loaded l = Load(nullptr);
    EXPECT_EQ(l.settings.night, NightMode::Off);
    EXPECT_NE(report.str().find("belongs to another user"), std::string::npos) << report.str();
}

TEST_F(SettingsFile, AKeySetTwiceIsSaidWithBothLinesAndTheLaterTaken) {
    const Loaded l = Load("[display]\nnight = on\n\nnight = auto\n");
    EXPECT_EQ(l.settings.night, NightMode::Auto);
    EXPECT_EQ(report.str(),
              path + ":4: night is set again (first on line 2); this later line is taken\n");
}

TEST(SettingsPath, FollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/x/conf", 1);
    EXPECT_EQ(DefaultSettingsPath(), "/x/conf/tripboard/tripboard.conf");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultSettingsPath(),
              std::string(std::getenv("HOME")) + "/.config/tripboard/tripboard.conf");
    // If the variable was not set before, the unsetenv above has already restored that state.
    if (saved) {
        setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    }
}

}  // namespace
}  // namespace tb::extras
