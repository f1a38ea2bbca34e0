// SPDX-License-Identifier: GPL-3.0-or-later
// logbook.csv beside the store: UTF-8, a header line, one CRLF-ended row per
// reset. Appends are durable (write, fsync); a power cut can only leave a
// torn last line, which readers skip and the next append cuts away. Lines
// ended by LF or by CR alone (a hand edit in an old spreadsheet) read as
// well, and a last row without its line end is kept: the next append ends
// it first.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "logbook_row.h"

namespace tb::logbook {

// "<folder of the store>/logbook.csv".
std::string LogbookPathFor(const std::string& storePath);

// The header line, without its line end.
std::string HeaderLine();

class LogbookError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The file's lock stayed with another program for all of an append's wait.
class LogbookBusy : public LogbookError {
  public:
    using LogbookError::LogbookError;
};

// How long an append waits for the file's lock.
inline constexpr std::chrono::milliseconds kLockWait{200};

// Appends the rows under an exclusive lock of the file, writing the header
// first into a new or empty file. The lock is waited for lockWait at most
// (tried once for 0); then it throws LogbookBusy and writes nothing. A torn
// last line is cut away first; a last row without its line end is ended.
// With `after`, the rows the logbook already ends with, after its first
// `after` bytes, are not appended again (see AlreadyAppended). The folder
// must exist, be a directory and belong to this user with no write access
// for others; the file must be a plain file of this user (it is kept at mode
// 0600). Throws LogbookError "Unable to write to <path>: <reason>".
void AppendRows(const std::string& path, const std::vector<LogRow>& rows,
                std::chrono::milliseconds lockWait = kLockWait,
                std::optional<std::uint64_t> after = std::nullopt);

// The length an append leaves of the logbook before its rows: all but a
// torn last line, and the line end it adds to a last row without one; 0 when
// there is no file. Throws LogbookError.
std::uint64_t CompleteLength(const std::string& path);

// The bytes of a logbook an append keeps: all but a torn last line.
std::uint64_t KeptLength(std::string_view bytes);

// How many of rows, from the first, a logbook already ends with: the most k
// such that the lines of rows[0..k) are the last bytes of tail, which ends
// where the logbook's kept bytes end, all within the last `room` bytes.
std::size_t AlreadyAppended(const std::vector<LogRow>& rows, std::string_view tail,
                            std::uint64_t room);

// The logbook's bytes; nothing when there is no file. Throws LogbookError
// when it cannot be read, is not a plain file or is too large.
std::optional<std::string> ReadLogbookBytes(const std::string& path);

struct BadLine {
    std::size_t number = 0;  // 1 for the header
    std::string why;
};

struct Contents {
    std::vector<LogRow> rows;
    std::vector<std::size_t> lineOf;  // the line number each row starts on
    std::vector<BadLine> bad;         // lines skipped, with why
    // The last line had no line end and was not a row: torn, and skipped.
    bool tornTail = false;
};

// Parses a logbook's bytes. A header that is not the logbook's throws
// LogbookError; bad rows are listed and skipped. A quoted field may hold
// line ends; a line with a quote left open is a bad line of its own and
// the lines after it are read as rows again.
Contents ParseLogbook(std::string_view bytes);

// Reads and parses the file; throws LogbookError when it is missing, cannot
// be read or is not a logbook.
Contents ReadLogbook(const std::string& path);

}  // namespace tb::logbook
