// logbook.csv beside the store: UTF-8, a header line, one CRLF-ended row per
// reset. Appends are durable (write, fsync); a power cut can only leave a
// torn last line, which readers skip and the next append cuts away.
#pragma once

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

// Appends the rows under an exclusive lock of the file, writing the header
// first into a new or empty file. The folder must exist, be a directory and
// belong to this user with no write access for others; the file must be a
// plain file of this user (it is kept at mode 0600). Throws LogbookError
// "Unable to write to <path>: <reason>".
void AppendRows(const std::string& path, const std::vector<LogRow>& rows);

// The length of the logbook up to the end of its last complete line (what
// an append keeps of it); 0 when there is no file. Throws LogbookError.
std::uint64_t CompleteLength(const std::string& path);

// The logbook's bytes; nothing when there is no file. Throws LogbookError
// when it cannot be read, is not a plain file or is too large.
std::optional<std::string> ReadLogbookBytes(const std::string& path);

struct BadLine {
    std::size_t number = 0;  // 1 for the header
    std::string why;
};

struct Contents {
    std::vector<LogRow> rows;
    std::vector<std::size_t> lineOf;  // the line number of each row
    std::vector<BadLine> bad;         // lines skipped, with why
    bool tornTail = false;            // the last line had no line end and was skipped
};

// Parses a logbook's bytes. A header that is not the logbook's throws
// LogbookError; bad rows are listed and skipped.
Contents ParseLogbook(std::string_view bytes);

// Reads and parses the file; throws LogbookError when it is missing, cannot
// be read or is not a logbook.
Contents ReadLogbook(const std::string& path);

}  // namespace tb::logbook
