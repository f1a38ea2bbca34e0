// SPDX-License-Identifier: GPL-3.0-or-later
#include "csv.h"

namespace tb::logbook {

namespace {

// The length of the line end at text[i]: 2 for CR LF, 1 for CR or LF alone,
// 0 for anything else.
std::size_t LineEndAt(std::string_view text, std::size_t i) {
    if (i >= text.size()) {
        return 0;
    }
    if (text[i] == '\n') {
        return 1;
    }
    if (text[i] == '\r') {
        // Counted as two ends, a CR LF would put an empty line after the line it closes.
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    }
    return 0;
}

}  // namespace

// Quotes only the fields that need it, so a"b and c give "a""b",c. No fields and one empty field
// both give an empty line, which reads back as one empty field.
std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        const std::string& f = fields[i];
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

// Walks the text once, with an inner loop for quoted fields. On malformed quotes it returns with
// fields unset and next still 0, so the caller must find its own way on, as ScanLogbook does with
// LineAt.
CsvRecord ReadCsvRecord(std::string_view text, std::size_t pos) {
    CsvRecord record;
    // Starts with one field, as n commas part n + 1 fields: "a," gives a and an empty one.
    std::vector<std::string> fields(1);
    std::size_t i = pos;
    bool fieldStart = true;
    while (i < text.size()) {
        const char c = text[i];
        if (fieldStart && c == '"') {
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    return record;  // not closed
                }
                if (text[i] == '"') {
                    // A doubled quote stands for one and must be tested before the closing quote,
                    // or a""b would end at its first quote.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        fields.back() += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (const std::size_t n = LineEndAt(text, i)) {
                    fields.back() += text.substr(i, n);
                    i += n;
                    ++record.lines;
                    continue;
                }
                fields.back() += text[i++];
            }
            // The comma or line end is left at i for the outer loop to handle.
            if (i < text.size() && text[i] != ',' && LineEndAt(text, i) == 0) {
                return record;  // text after the closing quote
            }
            fieldStart = false;
            continue;
        }
        if (const std::size_t n = LineEndAt(text, i)) {
            record.fields = std::move(fields);
            record.next = i + n;
            record.ended = true;
            return record;
        }
        if (c == ',') {
            fields.emplace_back();
            fieldStart = true;
        } else if (c == '"') {
            return record;
        } else {
            fields.back() += c;
            fieldStart = false;
        }
        ++i;
    }
    // The text ran out without a line end: the last field still counts, and ended stays false.
    record.fields = std::move(fields);
    record.next = i;
    return record;
}

// Quotes mean nothing here. pos may be at most text.size(), or substr throws. For "a\r\nb" at 0 it
// gives a, next 3, ended true.
TextLine LineAt(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && LineEndAt(text, end) == 0) {
        ++end;
    }
    const std::size_t n = LineEndAt(text, end);
    return {text.substr(pos, end - pos), end + n, n > 0};
}

std::optional<std::vector<std::string>> ParseCsvLine(std::string_view line) {
    CsvRecord record = ReadCsvRecord(line, 0);
    if (!record.fields || record.ended) {
        return std::nullopt;  // not closed, out of place, or a line end of its own
    }
    return std::move(record.fields);
}

}  // namespace tb::logbook
