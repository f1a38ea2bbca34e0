// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_stream.h"

#include <charconv>
#include <sstream>

#include "cp1251.h"

namespace tb::sim {

namespace {

// A text field may hold neither the field separator nor a line end.
std::string Field(const std::string& cp1251) {
    std::string text = Cp1251ToUtf8(cp1251);
    // Going byte by byte is sound in UTF-8, because these three ASCII values never occur inside a
    // multibyte character.
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

// The whole text must be one number that fits Int: "", " 12", "+12" and "12x" all fail. Use out
// only when the result is true.
template <class Int>
bool ParseInt(std::string_view text, Int& out) {
    const auto* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && !text.empty();
}

}  // namespace

// Opening empties an existing file at once. The heading starts with '#', so ParseRecordStream
// skips it.
RecordWriter::RecordWriter(const std::string& path)
    : out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_)
        throw RecordStreamError("cannot write " + path);
    out_ << "# tarmolink-sim record stream: drive ms, id, value, descriptor\n";
}

void RecordWriter::Write(std::int64_t timeMs, const std::vector<Reading>& readings) {
    for (const auto& r : readings) {
        out_ << timeMs << '\t' << r.id << '\t' << Field(r.value) << '\t' << Field(r.descriptor)
             << '\n';
    }
    // Flushed once per call, so the moments written so far reach the file even if the program ends
    // abruptly.
    out_.flush();
}

std::vector<TimedReading> ParseRecordStream(const std::string& text) {
    std::vector<TimedReading> out;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    const auto fail = [&](const std::string& why) {
        throw RecordStreamError("line " + std::to_string(lineNo) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // getline leaves the '\r' of a Windows line end, which would otherwise end up in the last
        // field.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string_view> fields;
        std::string_view rest = line;
        // Splits at three tabs at most, so any further tab stays in the descriptor. A line with
        // only two tabs gives three fields and an empty descriptor.
        for (int i = 0; i < 3; ++i) {
            const std::size_t tab = rest.find('\t');
            if (tab == std::string_view::npos)
                break;
            fields.push_back(rest.substr(0, tab));
            rest = rest.substr(tab + 1);
        }
        fields.push_back(rest);
        if (fields.size() < 3)
            fail("expected drive ms, id, value and descriptor");
        TimedReading t;
        if (!ParseInt(fields[0], t.timeMs) || t.timeMs < 0)
            fail("bad drive time");
        if (!ParseInt(fields[1], t.reading.id))
            fail("bad id");
        // Equal times are allowed, since the readings of one moment share theirs; Replay builds
        // its frames on this order.
        if (!out.empty() && t.timeMs < out.back().timeMs)
            fail("drive time goes back");
        t.reading.value = Utf8ToCp1251(fields[2]);
        if (fields.size() > 3)
            t.reading.descriptor = Utf8ToCp1251(fields[3]);
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<TimedReading> ReadRecordStream(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw RecordStreamError("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return ParseRecordStream(text.str());
    } catch (const RecordStreamError& e) {
        throw RecordStreamError(path + ": " + e.what());
    }
}

}  // namespace tb::sim
