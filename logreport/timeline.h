// SPDX-License-Identifier: GPL-3.0-or-later
// The logbook's rows in the order of their moments (UTC), each with what is
// implausible about its time: a time that cannot be read, a clock that was
// never set (a car PC without its clock battery starts in 1970 or 2000),
// one far in the future, one before the first row (the clock was set back),
// a day or month closed twice, or closed before it was over. A row whose
// time cannot be trusted so is neither hidden nor placed by it: it keeps its
// place after the row logged before it. A row of a time before a row logged
// ahead of it is placed by its time and marked too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logbook_row.h"

namespace tb::logreport {

struct Entry {
    logbook::LogRow row;
    std::size_t line = 0;                 // where it stands in the logbook
    std::optional<std::int64_t> instant;  // seconds since 1970 UTC
    bool offsetKnown = false;             // the row names its UTC offset
    std::vector<std::string> remarks;     // what is implausible about its time
};

// Times before this are a clock that was never set.
inline constexpr int kFirstPlausibleYear = 2010;
// Times more than this after now are in the future.
inline constexpr std::int64_t kFutureSlackSeconds = 86'400;

// The rows (in the logbook's order, lines their line numbers or empty)
// ordered by their moments, with remarks; nowUnix: seconds since 1970 UTC.
// A row without an offset (written before the logbook kept it) is read with
// the offset of the first row that has one, or, in a logbook with none, in
// the time zone the report runs in.
std::vector<Entry> Order(std::vector<logbook::LogRow> rows, const std::vector<std::size_t>& lines,
                         std::int64_t nowUnix);

// Some of the entries, in their order, without copies of them.
using Selection = std::vector<const Entry*>;
// Every entry.
Selection All(const std::vector<Entry>& entries);

// The rows alone.
std::vector<logbook::LogRow> RowsOf(const Selection& entries);

// How many entries carry a remark.
std::size_t Marked(const std::vector<Entry>& entries);

}  // namespace tb::logreport
