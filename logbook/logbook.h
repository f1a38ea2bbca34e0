// The logbook: a reset observer that appends one row per committed reset to
// logbook.csv beside the store. Before the commit it keeps the commit's rows
// in logbook.pending, so that a kill between the commit and the append is
// made good by the next session of the store: exactly one row per committed
// reset. A failure to write never reaches the cycle: it is told as one clear
// line (by default on standard error) and the row is lost, nothing else.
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
    // Appends the rows of a pending file whose commit is in the store, drops
    // those of one that is not, and removes the file.
    void OnStoreOpen(const StoreAtOpen& store) noexcept override;

  private:
    std::optional<LogRow> RowFor(const ResetEvent& event) const;
    void Tell(const std::string& what) noexcept;

    std::string path_;
    std::string pendingPath_;
    std::string program_;
    Warn warn_;
    // The rows of this session's commit kept in the pending file, and how
    // many of them the commit's appends have written since.
    std::optional<Pending> staged_;
    std::optional<StoreVersion> unstaged_;  // a commit whose rows could not be kept
    std::size_t appended_ = 0;
    std::string openTold_;  // what the last session start told, said once
};

}  // namespace tb::logbook
