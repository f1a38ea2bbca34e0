// SPDX-License-Identifier: GPL-3.0-or-later
// The tripboard program as a maintainer runs it: a separate process on the
// offscreen platform, talking to a server, ended by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "commands.h"
#include "link_directory.h"
#include "test_server.h"

extern char** environ;

namespace tb::test {
namespace {

// Waits for a condition with a generous limit (a guard, not a timing).
template <class F>
bool WaitFor(F done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

pid_t StartProgram() {
    char program[] = TRIPBOARD_PROGRAM;
    char* argv[] = {program, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    return pid;
}

// Exit status, or -1 when the process did not end normally within the limit.
int WaitExit(pid_t pid) {
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TripboardProgram, EndsCleanlyOnSigtermAndSigint) {
    const std::string dir = DefaultLinkDirectory();
    ASSERT_TRUE(PrepareLinkDirectory(dir));
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TestServer server(dir);
        const pid_t pid = StartProgram();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitFor([&] { return server.Commands().size() >= 22; }));
        EXPECT_EQ(server.Commands().at(1), (ReceivedCommand{CmdRegister, std::int32_t(pid)}));
        // Its event loop answers the server.
        EXPECT_EQ(server.SendRecord(80, "3"), 1);
        ::kill(pid, sig);
        EXPECT_EQ(WaitExit(pid), 0);
    }
}

}  // namespace
}  // namespace tb::test
