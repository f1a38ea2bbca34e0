// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "logbook_file.h"

namespace tb::logbook {

namespace {

// Far more than a lock held for days leaves waiting; a pending file holds them.
constexpr std::size_t kMaxWaitingRows = 256;

}  // namespace

Logbook::Logbook(std::string path, std::string program, Warn warn)
    : path_(std::move(path)),
      pendingPath_(PendingPathFor(path_)),
      program_(std::move(program)),
      warn_(std::move(warn)) {}

std::optional<LogRow> Logbook::RowFor(const ResetEvent& event) const {
    const bool rollOver =
        event.kind == ResetEvent::Kind::DayClosed || event.kind == ResetEvent::Kind::MonthClosed;
    if (rollOver && !event.stamped) {
        return std::nullopt;
    }
    return RowFromEvent(event, program_);
}

void Logbook::Tell(const std::string& what) noexcept {
    try {
        const std::string message = program_ + ": " + what;
        if (warn_) {
            warn_(message);
        } else {
            std::fprintf(stderr, "%s\n", message.c_str());
        }
    } catch (...) {
        // Nothing more can be told.
    }
}

void Logbook::Hold(const std::vector<LogRow>& rows, std::uint64_t after) {
    const bool first = waiting_.empty();
    if (first) {
        waitingAfter_ = after;
    }
    std::size_t lost = 0;
    for (const LogRow& row : rows) {
        if (waiting_.size() < kMaxWaitingRows) {
            waiting_.push_back(row);
        } else {
            ++lost;
        }
    }
    if (lost > 0) {
        Tell("logbook row lost: Unable to write to " + path_ + ": " +
             std::to_string(kMaxWaitingRows) + " rows wait for its lock already");
    }
    try {
        WritePending(pendingPath_, Pending{{}, waitingAfter_, {}, waiting_});
    } catch (...) {
        // They go with this program's next append all the same; only a kill
        // before it would lose them.
    }
    if (first) {
        Tell("logbook rows waiting: " + path_ + " is locked by another program; kept in " +
             pendingPath_ + ", they go with the next append");
    }
}

void Logbook::OnReset(const ResetEvent& event) noexcept {
    try {
        const auto row = RowFor(event);
        if (!row) {
            return;
        }
        // This reset's row is the next one its commit kept, when they were kept.
        const bool staged = staged_ && told_ < staged_->rows.size();
        told_ += staged ? 1 : 0;
        if (busy_) {
            // The lock was found taken earlier in this commit: the row waits
            // with the others, without a second wait (those kept are already).
            if (!staged) {
                Hold({*row}, 0);
            }
            return;
        }
        std::vector<LogRow> rows = waiting_;
        rows.push_back(*row);
        try {
            AppendRows(path_, rows);
            waiting_.clear();
        } catch (const LogbookBusy&) {
            busy_ = true;
            std::vector<LogRow> held = {*row};
            if (staged) {
                held.insert(held.end(), staged_->rows.begin() + static_cast<std::ptrdiff_t>(told_),
                            staged_->rows.end());
            }
            std::uint64_t after = staged_ ? staged_->logbookLength : 0;
            if (!staged_ && waiting_.empty()) {
                try {
                    after = CompleteLength(path_);
                } catch (...) {
                }
            }
            Hold(held, after);
            return;
        } catch (const std::exception& e) {
            waiting_.clear();
            Tell(std::string("logbook row lost: ") + e.what());
        }
        if (!staged_ || told_ >= staged_->rows.size()) {
            staged_.reset();
            told_ = 0;
            RemovePending(pendingPath_);
        }
    } catch (const std::exception& e) {
        // The next session removes what is left.
        Tell(std::string("logbook: ") + e.what());
    } catch (...) {
    }
}

void Logbook::BeforeCommit(const ResetEvent& event, std::string_view storeBytes) noexcept {
    try {
        const auto row = RowFor(event);
        if (!row) {
            return;
        }
        const StoreVersion version = VersionOf(storeBytes);
        if (unstaged_ == version) {
            return;  // the rest of a commit whose first rows could not be kept
        }
        try {
            if (!staged_ || !(staged_->store == version)) {
                const std::uint64_t before =
                    waiting_.empty() ? CompleteLength(path_) : waitingAfter_;
                staged_ = Pending{version, before, {}, waiting_};
                told_ = 0;
                busy_ = false;
            }
            staged_->rows.push_back(*row);
            WritePending(pendingPath_, *staged_);
        } catch (...) {
            // Its rows are appended after the commit all the same, and that
            // append tells its own failure; only a kill in between would
            // lose them (and the waiting ones).
            staged_.reset();
            unstaged_ = version;
            RemovePending(pendingPath_);
        }
    } catch (...) {
        // Nothing is left that the next session could take for a commit's.
    }
}

void Logbook::OnStoreOpen(const StoreAtOpen& store) noexcept {
    staged_.reset();
    unstaged_.reset();
    told_ = 0;
    waiting_.clear();
    waitingAfter_ = 0;
    busy_ = false;
    if (!store.locked) {
        return;
    }
    struct stat st {};
    if (::lstat(pendingPath_.c_str(), &st) != 0 && errno == ENOENT) {
        return;  // every session but one after a kill or with rows waiting
    }
    try {
        const auto pending = ReadPending(pendingPath_);
        if (!pending) {
            return;
        }
        bool committed = false;
        if (!pending->rows.empty()) {
            const auto bytes = store.bytes ? store.bytes() : std::nullopt;
            if (!bytes) {
                // Kept until the store can be read; the waiting rows go on waiting.
                waiting_ = pending->waiting;
                waitingAfter_ = pending->logbookLength;
                return;
            }
            committed = VersionOf(*bytes) == pending->store;
        }
        const std::vector<LogRow> rows = RowsOf(*pending, committed);
        if (!rows.empty()) {
            try {
                // Once, without a wait: a session start is never held up.
                AppendRows(path_, rows, std::chrono::milliseconds(0), pending->logbookLength);
            } catch (const LogbookBusy&) {
                if (committed) {
                    Hold(rows, pending->logbookLength);  // its commit's rows wait now too
                } else {
                    waiting_ = rows;
                    waitingAfter_ = pending->logbookLength;
                    if (!pending->rows.empty()) {
                        // Dropped from the file: that commit never happened.
                        try {
                            WritePending(pendingPath_, Pending{{}, waitingAfter_, {}, waiting_});
                        } catch (...) {
                            // The next session drops them again.
                        }
                    }
                }
                return;
            } catch (const std::exception& e) {
                Tell(std::string("logbook row lost: ") + e.what());
            }
        }
        RemovePending(pendingPath_);
    } catch (const std::exception& e) {
        // Said once, not at every session while the cause stays.
        const std::string what = std::string("logbook rows in flight dropped: ") + e.what();
        if (what != openTold_) {
            openTold_ = what;
            Tell(what);
        }
        try {
            RemovePending(pendingPath_);
        } catch (...) {
        }
    } catch (...) {
    }
}

}  // namespace tb::logbook
