/*
 * Joins fields into one comma-separated line and splits such a line again, so that a list of at
 * least one field written by CsvLine comes back from ParseCsvLine unchanged.
 */
#include "csv.h"

namespace tb::logbook {

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        const std::string& f = fields[i];
        // A field with none of these characters goes in bare; a"b is written as "a""b".
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            line += f;
            continue;
        }
        line += '"';
        for (char c : f) {
            if (c == '"') {
                line += '"';
            }
            line += c;
        }
        line += '"';
    }
    return line;
}

std::optional<std::vector<std::string>> ParseCsvLine(std::string_view line) {
    // The first field exists from the start, so an empty line gives one empty field and "a," gives
    // two.
    std::vector<std::string> fields(1);
    std::size_t i = 0;
    bool fieldStart = true;
    while (i < line.size()) {
        const char c = line[i];
        if (fieldStart && c == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    return std::nullopt;  // not closed
                }
                if (line[i] == '"') {
                    // The next character decides: a doubled quote adds one quote and the field
                    // goes on, a lone one closes it.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        fields.back() += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                fields.back() += line[i++];
            }
            // A comma here is left for the next pass, which opens the next field.
            if (i < line.size() && line[i] != ',') {
                return std::nullopt;  // text after the closing quote
            }
            fieldStart = false;
            continue;
        }
        if (c == ',') {
            fields.emplace_back();
            fieldStart = true;
        } else if (c == '"') {
            return std::nullopt;
        } else {
            fields.back() += c;
            fieldStart = false;
        }
        ++i;
    }
    return fields;
}

}  // namespace tb::logbook
