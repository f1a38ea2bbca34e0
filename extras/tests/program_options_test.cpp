// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' command line: --help, and a bad option that ends the program
// before any window or server command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "run_with_settings.h"
#include "temp_dir.h"

// Runs the built program as a child process and checks its exit status and what it prints; the
// last test instead calls the two option parsers directly. RunProgram catches each output stream
// in a file of its own and returns both with the status. The child inherits this process's
// environment through environ, so a test that changes a variable here changes what the program
// sees.
extern char** environ;

namespace tb::extras {
namespace {

struct Finished {
    // Stays -1 when the program could not be started or was ended by a signal, so it matches no
    // expected exit status.
    int status = -1;
    std::string out, err;
};

Finished RunProgram(const char* program, std::vector<std::string> args) {
    test::TempDir dir;
    const std::string out = dir.file("out"), err = dir.file("err");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT, 0600);
    // The program's name goes in as argv[0] before the pointers are taken: argv points into the
    // strings of args, which must not be moved or resized until the spawn is done.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    Finished run;
    pid_t pid = -1;
    if (posix_spawn(&pid, program, &files, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&files);
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // Read only after waitpid, when the child has ended and its output is complete.
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

TEST(ProgramOptions, HelpListsEveryOptionAndBadOptionsEndBeforeAWindow) {
    const Finished help = RunProgram(TRIPBOARD_PROGRAM, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--config=", "--night=off|on|auto", "--latitude=", "--stale=",
                               "--engine-hot=", "--fuel-low-clear=", "--trouble-code="}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    // The third case puts a toolkit option and its value before the typo: those two must pass, and
    // only --fitt be named.
    const struct {
        std::vector<std::string> args;
        const char* said;
    } bad[] = {
        {{"--night=dusk"}, "tripboard: --night=dusk: not off, on or auto\n"},
        {{"--nigth=on"}, "tripboard: unknown option '--nigth=on'\n"},
        {{"-platform", "offscreen", "--fitt"}, "tripboard: unknown option '--fitt'\n"},
        {{"stray"}, "tripboard: unknown option 'stray'\n"},
    };
    for (const auto& c : bad) {
        const Finished r = RunProgram(TRIPBOARD_PROGRAM, c.args);
        EXPECT_EQ(r.status, 2) << c.said;
        // Compares the first line alone, with its newline. Without a newline find gives npos, npos
        // + 1 wraps to 0, and the empty string fails the comparison.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.said);
    }
}

// Without any display: a typo is still said as one (status 2), and otherwise
// the program says that no graphical session was found and how to start it
// (status 1), instead of the toolkit's abort and its advice to reinstall.
TEST(ProgramOptions, WithoutADisplayTyposAreSaidAndTheRestToldWhatToDo) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {{"--fitt"}, 2, "unknown option '--fitt'"},
        {{}, 1, "no graphical session was found"},
        {{"--fit"}, 1, "xvfb-run tripboard"},
    };
    // Taken out of this process's environment so that the child starts without them. The old
    // values are kept as optionals, since a variable that was unset must differ from one set to an
    // empty string.
    const char* saved[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    std::vector<std::optional<std::string>> values;
    for (const char* name : saved) {
        const char* v = std::getenv(name);
        values.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        ::unsetenv(name);
    }
    for (const Case& c : cases) {
        const Finished r = RunProgram(TRIPBOARD_PROGRAM, c.args);
        EXPECT_EQ(r.status, c.status) << c.said << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Reinstalling"), std::string::npos) << r.err;
    }
    // Variables that were unset before are left unset.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i])
            ::setenv(saved[i], values[i]->c_str(), 1);
}

// The file's screen settings, with the command line's flags over them.
TEST(ProgramOptions, ScreenSettingsOfTheFileYieldToTheCommandLine) {
    test::TempDir dir;
    const std::string conf = dir.file("tripboard.conf");
    std::ofstream(conf) << "[screen]\nfit = on\nscale = 1.5\n";
    // Kiosk brings fit with it: the last case turns fit off by name and still expects it on. A
    // flag that is not given leaves the file's value, here fit on and scale 1.5.
    const struct {
        std::vector<std::string> args;
        bool fit, kiosk;
        std::optional<double> scale;
    } cases[] = {
        {{}, true, false, 1.5},
        {{"--fit=off"}, false, false, 1.5},
        {{"--scale=2"}, true, false, 2.0},
        {{"--kiosk", "--scale=1"}, true, true, 1.0},
        {{"--fit=off", "--kiosk=on"}, true, true, 1.5},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"tripboard"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string error;
        // The screen options are taken out of args first, so LoadSettings does not meet them;
        // ScreenFrom then lays them over the file's settings.
        const auto given = TakeScreenOptions(args, &error);
        ASSERT_TRUE(given) << error;
        std::ostringstream report;
        const Loaded loaded = LoadSettings(args, report, conf);
        ASSERT_TRUE(loaded.errors.empty()) << loaded.errors.front();
        const ScreenOptions s = ScreenFrom(*given, loaded.settings);
        EXPECT_EQ(s.fit, c.fit) << c.args.size();
        EXPECT_EQ(s.kiosk, c.kiosk) << c.args.size();
        EXPECT_EQ(s.scale, c.scale) << c.args.size();
        // Between them the two parsers must have consumed each option, leaving the program's name.
        EXPECT_EQ(args, std::vector<std::string>{"tripboard"});
    }
}

}  // namespace
}  // namespace tb::extras
