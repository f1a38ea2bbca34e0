// SPDX-License-Identifier: GPL-3.0-or-later
// One dashboard per store. A dashboard holds a lock file, open with flock(2),
// for as long as it runs; the file is in the user's private runtime folder
// ($XDG_RUNTIME_DIR/tripboard/, else /tmp/tripboard-UID/, mode 0700) and
// named for the store, so a second dashboard of either build started on the
// same store finds it held and does not count the same drive again, while
// dashboards on other stores never meet. The kernel lets the lock go with
// the process however it ends (SIGKILL, a crash), so none is left behind.
//
// The file (0600) names the program and process that hold it. Beside it the
// holder listens on a socket of the same name, on which a second dashboard
// asks it to the front: the ask is the connection itself, its sender is the
// peer the kernel names.
//
// A lock file that is a symbolic link, not a regular file or not the user's
// own is not used: it is said once on standard error and replaced by a fresh
// one. Where no lock can be had (the runtime folder is refused), the
// dashboard runs unguarded, as if alone, and says so.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tb {

// The program and process that keep a store.
struct StoreKeeper {
    std::string program;
    pid_t pid = 0;
};

// The store's path as its lock is named for: made absolute, every link in
// the part of it that exists resolved (the folders above the store and the
// store file itself when it is a link), the rest as written. Two paths that
// reach one store give one name.
std::string StoreKey(const std::string& storePath);

class InstanceLock {
  public:
    enum class State {
        kHeld,           // this process keeps the store
        kKeptByAnother,  // another dashboard keeps it
        kUnguarded,      // no lock could be had; see Why()
    };

    // Takes the lock of the store at storePath, noting program and this
    // process in it. Waits for nothing: a lock held elsewhere is found at
    // once, and its holder's name is read within a bounded retry (a holder
    // that has just taken it writes its name a moment later).
    static InstanceLock Take(const std::string& storePath, const std::string& program);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();  // a holder's lock goes, and its socket with it

    State state() const { return state_; }
    // kKeptByAnother: who keeps the store, when its lock file could be read.
    const std::optional<StoreKeeper>& Keeper() const { return keeper_; }
    // kUnguarded: why there is no lock.
    const std::string& Why() const { return why_; }

    // kKeptByAnother: asks the keeper to bring its window to the front;
    // true when the ask reached a dashboard of this user. Never blocks.
    bool AskKeeperToFront() const;

    // kHeld: the listening socket of the asks (non-blocking), -1 without one.
    int AskFd() const { return listenFd_; }
    // kHeld: takes one ask that came, if any: the pid of the dashboard that
    // asked. Asks from another user's processes are dropped.
    std::optional<pid_t> TakeAsk();

  private:
    InstanceLock() = default;
    void Close();

    State state_ = State::kUnguarded;
    int folderFd_ = -1;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::string socketName_;
    std::optional<StoreKeeper> keeper_;
    std::string why_;
};

}  // namespace tb
