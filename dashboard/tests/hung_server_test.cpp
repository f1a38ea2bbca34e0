// The dashboard against a server that takes the connection and never
// answers: the window still appears and closes, and one termination signal
// ends the program, also while it waits for the server.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "link_directory.h"
#include "qt_app.h"
#include "temp_dir.h"
#include "unit1.h"

extern char** environ;

namespace tb::test {
namespace {

// A window's socket that is listened on and never served: a connection is
// queued, the command lands in it and no answer ever comes.
class HungServer {
  public:
    explicit HungServer(const std::string& dir) : path_(dir + "/Tarmolink") {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path_.c_str());
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 16) != 0)
            throw std::runtime_error("hung server cannot listen");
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

}  // namespace
}  // namespace tb::test
