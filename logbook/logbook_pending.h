// SPDX-License-Identifier: GPL-3.0-or-later
// logbook.pending beside the logbook: the rows of a store commit in flight,
// written and fsynced before the commit, removed once they are appended. It
// names the commit by the length and digest of the store bytes it puts in
// place, and the logbook by its length before the rows. The next session of
// the store (in either program) appends the rows when the store holds
// exactly those bytes, skipping any already appended, and drops them when it
// does not: the commit then never happened. Rows of commits already made
// whose append found the logbook locked by another program wait in it too,
// ahead of the commit's, and go with the next append.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logbook_row.h"

namespace tb::logbook {

// "<folder of the logbook>/logbook.pending".
std::string PendingPathFor(const std::string& logbookPath);

// What tells one version of the store file from another: its length and a
// 64-bit FNV-1a digest of its bytes.
struct StoreVersion {
    std::uint64_t length = 0;
    std::uint64_t digest = 0;
    friend bool operator==(const StoreVersion&, const StoreVersion&) = default;
};
StoreVersion VersionOf(std::string_view storeBytes);

struct Pending {
    StoreVersion store;               // the store as the commit leaves it
    std::uint64_t logbookLength = 0;  // what the logbook kept before the rows (CompleteLength)
    std::vector<LogRow> rows;         // the commit's rows, after the waiting ones
    std::vector<LogRow> waiting;      // rows of commits made, held back by a locked logbook
};

// Writes the file whole and durably (a fresh file beside it, fsync, rename,
// fsync of the folder), mode 0600, with the logbook's own folder and file
// checks. Throws LogbookError, also when the rows are more than the file
// may hold.
void WritePending(const std::string& path, const Pending& pending);

// Nothing when there is no such file. Throws LogbookError when it is
// refused or is not a pending file.
std::optional<Pending> ReadPending(const std::string& path);

// Removes it; a missing file is no failure. Throws LogbookError.
void RemovePending(const std::string& path);

// The waiting rows, then the commit's when it was made.
std::vector<LogRow> RowsOf(const Pending& pending, bool committed);

}  // namespace tb::logbook
