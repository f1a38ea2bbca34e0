// SPDX-License-Identifier: GPL-3.0-or-later
// Another process that holds a file's lock (flock, exclusive) until told to
// let go. So that an append that waits for the lock without a bound ends
// instead of hanging the test, the holder lets go by itself after a guard
// of 30 s; Release says whether it still held the lock when told.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tb::test {

class LockHolder {
  public:
    // Returns once the child holds the lock; held() is false when it could not.
    explicit LockHolder(const std::string& path) {
        // The word to let go goes over a socket, so that it is no signal to
        // this process when the holder is gone already.
        int locked[2], release[2];
        if (::pipe(locked) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, release) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls safe after fork in a threaded process.
            ::close(locked[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            if (::write(locked[1], &ok, 1) != 1 || ok != 'y') {
                ::_exit(2);
            }
            pollfd told{release[0], POLLIN, 0};
            ::_exit(::poll(&told, 1, 30'000) == 1 ? 0 : 1);
        }
        ::close(locked[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = 'n';
        held_ = pid_ > 0 && ::read(locked[0], &ok, 1) == 1 && ok == 'y';
        ::close(locked[0]);
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return held_; }

    // Lets go and waits for the child: true when it held the lock until now.
    bool Release() {
        if (pid_ <= 0) {
            return false;
        }
        const char go = 'g';
        const bool sent = ::send(release_, &go, 1, MSG_NOSIGNAL) == 1;
        ::close(release_);
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return sent && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

}  // namespace tb::test
