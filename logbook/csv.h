// SPDX-License-Identifier: GPL-3.0-or-later
// Comma-separated lines as RFC 4180 has them: a field holding a comma, a
// quote, CR or LF is quoted, its quotes doubled. A line ends with CR LF, LF
// or CR alone (what old spreadsheets write); a quoted field may hold line
// ends of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb::logbook {

std::string CsvLine(const std::vector<std::string>& fields);  // no line end

// One record read from text at pos: up to the first line end outside quotes,
// or to the text's end.
struct CsvRecord {
    // Nothing when a quoted field is not closed or a quote stands in the
    // middle of a field; then the rest says nothing either.
    std::optional<std::vector<std::string>> fields;
    std::size_t next = 0;   // where the record after it starts
    std::size_t lines = 1;  // the lines it spans (more when a quoted field holds line ends)
    bool ended = false;     // it has its line end
};
CsvRecord ReadCsvRecord(std::string_view text, std::size_t pos);

// The line of text at pos, without its line end; where the next starts.
struct TextLine {
    std::string_view text;
    std::size_t next = 0;
    bool ended = false;  // it has its line end
};
TextLine LineAt(std::string_view text, std::size_t pos);

// The fields of one line (its line end already taken off); nothing when a
// quoted field is not closed or a quote stands in the middle of a field.
std::optional<std::vector<std::string>> ParseCsvLine(std::string_view line);

}  // namespace tb::logbook
