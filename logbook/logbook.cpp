#include "logbook.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "logbook_file.h"

namespace tb::logbook {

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

void Logbook::OnReset(const ResetEvent& event) noexcept {
    try {
        const auto row = RowFor(event);
        if (!row) {
            return;
        }
        try {
            AppendRows(path_, {*row});
        } catch (const std::exception& e) {
            Tell(std::string("logbook row lost: ") + e.what());
        }
        if (staged_ && ++appended_ >= staged_->rows.size()) {
            staged_.reset();
            appended_ = 0;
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
                staged_ = Pending{version, CompleteLength(path_), {}};
                appended_ = 0;
            }
            staged_->rows.push_back(*row);
            WritePending(pendingPath_, *staged_);
        } catch (...) {
            // Its rows are appended after the commit all the same, and that
            // append tells its own failure; only a kill in between would
            // lose them.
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
    appended_ = 0;
    if (!store.locked) {
        return;
    }
    struct stat st {};
    if (::lstat(pendingPath_.c_str(), &st) != 0 && errno == ENOENT) {
        return;  // every session but the one after a kill
    }
    try {
        const auto pending = ReadPending(pendingPath_);
        if (!pending) {
            return;
        }
        const auto bytes = store.bytes ? store.bytes() : std::nullopt;
        if (!bytes) {
            return;  // kept until the store can be read
        }
        if (VersionOf(*bytes) == pending->store) {
            const auto log = ReadLogbookBytes(path_);
            const auto rows = RowsStillToAppend(*pending, log ? *log : std::string());
            if (!rows.empty()) {
                try {
                    AppendRows(path_, rows);
                } catch (const std::exception& e) {
                    Tell(std::string("logbook row lost: ") + e.what());
                }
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
