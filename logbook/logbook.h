// SPDX-License-Identifier: GPL-3.0-or-later
// The logbook: a reset observer that appends one row per committed reset to
// logbook.csv beside the store. Before the commit it keeps the commit's rows
// in logbook.pending, so that a kill between the commit and the append is
// made good by the next session of the store: exactly one row per committed
// reset. A failure to write never reaches the cycle: it is told as one clear
// line (by default on standard error) and the row is lost, nothing else.
// Nor does a logbook locked by another program hold the cycle up: the append
// waits kLockWait at most, once per commit; then the rows wait in
// logbook.pending (told once) and go ahead of the next append, or at a
// session start that finds the lock free.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "logbook_pending.h"
#include "reset_observer.h"

namespace tb::logbook {

class Logbook : public ResetObserver {
  public:
    using Warn = std::function<void(const std::string& message)>;

    // program: the program's name, kept in each row. warn: where a failure is
    // told; empty: standard error.
    Logbook(std::string path, std::string program, Warn warn = {});

    const std::string& Path() const { return path_; }

    // Day and month roll-overs of a store that held no stamp yet (a fresh
    // store's first cycle) close nothing and make no row.
    void OnReset(const ResetEvent& event) noexcept override;
    // Keeps the rows of the commit in logbook.pending.
    void BeforeCommit(const ResetEvent& event, std::string_view storeBytes) noexcept override;
    // Appends the waiting rows of a pending file and those of its commit
    // when it is in the store (trying the logbook's lock once), drops those
    // of a commit that is not, and removes the file; rows that find the
    // lock taken wait on in it.
    void OnStoreOpen(const StoreAtOpen& store) noexcept override;

  private:
    std::optional<LogRow> RowFor(const ResetEvent& event) const;
    void Tell(const std::string& what) noexcept;
    // Rows the logbook's lock kept out join the waiting ones, in the pending
    // file too; after: the logbook's length before them, when none waited.
    void Hold(const std::vector<LogRow>& rows, std::uint64_t after);

    std::string path_;
    std::string pendingPath_;
    std::string program_;
    Warn warn_;
    // The rows of this session's commit kept in the pending file, and how
    // many of the commit's resets have been told since.
    std::optional<Pending> staged_;
    std::optional<StoreVersion> unstaged_;  // a commit whose rows could not be kept
    std::size_t told_ = 0;
    // Rows of commits made that wait for the logbook's lock, and the
    // logbook's length before them; as the pending file has them since the
    // session started.
    std::vector<LogRow> waiting_;
    std::uint64_t waitingAfter_ = 0;
    bool busy_ = false;     // this session's append found the lock taken
    std::string openTold_;  // what the last session start told, said once
};

}  // namespace tb::logbook
