// Comma-separated lines as RFC 4180 has them: a field holding a comma, a
// quote, CR or LF is quoted, its quotes doubled.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb::logbook {

std::string CsvLine(const std::vector<std::string>& fields);  // no line end

// The fields of one line (its line end already taken off); nothing when a
// quoted field is not closed or a quote stands in the middle of a field.
std::optional<std::vector<std::string>> ParseCsvLine(std::string_view line);

}  // namespace tb::logbook
