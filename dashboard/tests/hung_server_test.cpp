// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard against hostile servers: one that takes the connection and
// never answers (the window still appears and closes, and one termination
// signal ends the program, also while it waits for the server), and one that
// answers every CmdSave with a new engine-time record instead of a reply.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "frame.h"
#include "link_directory.h"
#include "parameter_record.h"
#include "qt_app.h"
#include "temp_dir.h"
#include "unit1.h"
#include "unix_sockets.h"

extern char** environ;

namespace tb::test {
namespace {

// A window's socket that is listened on and never served: a connection is
// queued, the command lands in it and no answer ever comes.
class HungServer {
  public:
    explicit HungServer(const std::string& dir) : path_(dir + "/Tarmolink") {
        fd_ = ListeningSocket(path_, 16, SOCK_CLOEXEC, "hung server cannot listen");
    }
    ~HungServer() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    // A dashboard has connected (and so sits in its first send's wait).
    bool Connected() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }

  private:
    std::string path_;
    int fd_ = -1;
};

TEST(HungServer, WindowAppearsAndClosesWithoutWaitingOnTheServerAgain) {
    TempDir dir;
    HungServer hung(dir.path());
    DashboardConfig c;
    c.linkDirectory = dir.path();
    c.storePath = dir.file("rashod.ini");
    // FormCreate's CmdSave is waited on for the reply bound, then the server
    // counts as absent and the subscription pass costs nothing.
    TForm1 form(c);
    EXPECT_TRUE(hung.Connected());
    form.show();
    EXPECT_TRUE(PumpUntil([&] { return form.isVisible(); }));
    form.Button("Button7")->click();
    EXPECT_TRUE(PumpUntil([&] { return !form.isVisible(); }));
}

// Exit status, or -1 when the process did not end normally within a
// generous limit (a guard, not a timing).
int WaitExit(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 3000; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

TEST(HungServer, OneSignalEndsTheProgramWhileItWaitsForTheServer) {
    const std::string dir = DefaultLinkDirectory();
    ASSERT_TRUE(PrepareLinkDirectory(dir));
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        HungServer hung(dir);
        char program[] = TRIPBOARD_PROGRAM;
        char* argv[] = {program, nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
        ASSERT_TRUE(PumpUntil([&] { return hung.Connected(); }));
        ::kill(pid, sig);
        EXPECT_EQ(WaitExit(pid), 0);
    }
}

// Reads exactly n bytes; false when the connection ends first.
bool ReadExactly(int fd, std::uint8_t* into, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, into, n);
        if (got <= 0)
            return false;
        into += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

std::uint32_t Word(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

TEST(NestingServer, RecordsPastTheBoundAreAnsweredZeroAndTheProgramLivesOn) {
    const std::string dir = DefaultLinkDirectory();
    ASSERT_TRUE(PrepareLinkDirectory(dir));
    const std::string path = dir + "/Tarmolink";
    const int listener = BoundSocket(path, SOCK_CLOEXEC);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    char program[] = TRIPBOARD_PROGRAM;
    char* argv[] = {program, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
    const int fd = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(fd, 0);

    // Start-up's 22 commands are answered; then one engine-time record with
    // the engine stopped, and every CmdSave it sends gets a new record.
    int commands = 0, saves = 0, zeroAnswers = 0, oneAnswers = 0;
    std::uint32_t seq = 0;
    std::vector<std::uint32_t> heldSaves;
    const auto sendRecord = [&] {
        const auto record = EncodeParameterRecord(std::to_string(++seq), "");
        std::vector<std::uint8_t> out;
        AppendSendFrame(out, seq, 87, record.data(), record.size());
        return ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    };
    bool ok = true;
    while (ok) {
        std::uint8_t head[12];
        if (!ReadExactly(fd, head, sizeof head)) {
            ok = false;
            break;
        }
        if (Word(head) == kFrameReply) {
            (static_cast<std::int32_t>(Word(head + 8)) == 0 ? zeroAnswers : oneAnswers)++;
            if (zeroAnswers == 1 && !heldSaves.empty()) {
                // Past the bound: now answer every CmdSave, innermost first.
                std::vector<std::uint8_t> out;
                for (auto it = heldSaves.rbegin(); it != heldSaves.rend(); ++it)
                    AppendReplyFrame(out, *it, 1);
                heldSaves.clear();
                ok = ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
            }
            if (zeroAnswers + oneAnswers == static_cast<int>(seq))
                break;
            continue;
        }
        std::uint8_t rest[4 + 16];
        if (!ReadExactly(fd, rest, sizeof rest)) {
            ok = false;
            break;
        }
        ++commands;
        const std::uint32_t code = Word(head + 8);
        if (commands > 22 && code == 130 && zeroAnswers == 0) {
            ++saves;
            heldSaves.push_back(Word(head + 4));
            ok = sendRecord();
            continue;
        }
        std::vector<std::uint8_t> out;
        AppendReplyFrame(out, Word(head + 4), 1);
        ok = ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
        if (ok && commands == 22)
            ok = sendRecord();
    }
    EXPECT_TRUE(ok) << "the dashboard went away after " << saves << " nested CmdSave";
    EXPECT_EQ(zeroAnswers, 1);
    EXPECT_EQ(oneAnswers, kMaxNestedRecords);
    EXPECT_EQ(saves, kMaxNestedRecords);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid), 0);
    ::close(fd);
    ::close(listener);
    ::unlink(path.c_str());
}

}  // namespace
}  // namespace tb::test
