// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile.h"

#include <algorithm>
#include <stdexcept>

namespace tb {

namespace {

// Holds a profile as a list of lines, each with its own text and line end, so that Serialize can
// give untouched lines back unchanged. The constructor cuts the bytes into lines, ParseLine sorts
// each into blank, header or entry, and Index notes where the headers are. Lookups go from
// FindSection to FindKey, which stays below SectionEnd. Since headers_ and first_ hold positions
// in lines_, Set shifts them when it inserts a line and EraseSection rebuilds them.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

bool HasLineEnd(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

void Require(bool ok, const char* what) {
    if (!ok)
        throw std::invalid_argument(what);
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

// The order of kEnds must follow the enum Eol: None, CrLf, Lf, Cr. It takes an int because that
// enum is private to Profile.
std::string_view EolText(int eol) {
    constexpr std::string_view kEnds[] = {"", "\r\n", "\n", "\r"};
    return kEnds[eol];
}

// Refuses what ParseLine would read back differently: a key "a=b" would return as key "a" with the
// value "b". Callers trim first, so front() is the first character that counts.
void CheckStorable(std::string_view section, std::string_view key, std::string_view value) {
    Require(!section.empty() && !HasLineEnd(section) && section.find(']') == std::string_view::npos,
            "profile section name cannot be stored");
    Require(!key.empty() && !HasLineEnd(key) && key.find('=') == std::string_view::npos &&
                key.front() != '[',
            "profile key name cannot be stored");
    Require(!HasLineEnd(value), "profile value cannot be stored");
}

}  // namespace

// Records offsets instead of views, because text is moved into the line at the end and a short
// string's characters move with it. For " Key = 5 " the name is at 1 with size 3 and the value at
// 7 with size 1.
Profile::Line Profile::ParseLine(std::string text, Eol eol) {
    Line line;
    const std::string_view all = text;
    const std::string_view t = Trim(all);
    const auto at = [&](std::string_view part) {
        return static_cast<std::uint32_t>(part.data() - all.data());
    };
    const auto size = [](std::string_view part) { return static_cast<std::uint32_t>(part.size()); };
    if (t.empty()) {
        line.kind = Kind::Blank;
    } else if (const auto close = t.find(']');
               t.front() == '[' && close != std::string_view::npos) {
        // Text after the ']' is no part of the name but stays in the line. A '[' without any ']'
        // does not get here and becomes an entry.
        line.kind = Kind::Header;
        const std::string_view name = Trim(t.substr(1, close - 1));
        line.nameAt = name.empty() ? 0 : at(name);
        line.nameSize = size(name);
    } else {
        line.kind = Kind::Entry;
        // Without '=' the whole trimmed line is the name and the value span stays empty.
        const auto eq = t.find('=');
        const std::string_view name = Trim(t.substr(0, eq));
        line.nameAt = name.empty() ? 0 : at(name);
        line.nameSize = size(name);
        if (eq != std::string_view::npos) {
            const std::string_view value = Trim(t.substr(eq + 1));
            line.valueAt = value.empty() ? 0 : at(value);
            line.valueSize = size(value);
        }
    }
    line.text = std::move(text);
    line.eol = eol;
    return line;
}

Profile::Profile(std::string_view bytes) {
    // A desktop editor's UTF-8 mark before the first line is no part of it.
    if (bytes.starts_with(kUtf8Mark)) {
        mark_ = kUtf8Mark;
        bytes.remove_prefix(kUtf8Mark.size());
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines_.push_back(ParseLine(std::string(bytes.substr(start)), Eol::None));
            break;
        }
        Eol eol = bytes[end] == '\n' ? Eol::Lf : Eol::Cr;
        // CR LF counts as one line end, so "a\r\nb" gives two lines; taken separately, the LF
        // would add a blank line between them.
        if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            eol = Eol::CrLf;
        lines_.push_back(ParseLine(std::string(bytes.substr(start, end - start)), eol));
        start = end + (eol == Eol::CrLf ? 2 : 1);
    }
    Index();
}

void Profile::Index() {
    headers_.clear();
    first_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Header)
            continue;
        headers_.push_back(i);
        // try_emplace leaves an existing name alone, so of several sections with the same name the
        // first one is found.
        first_.try_emplace(Lower(lines_[i].Name()), i);
    }
}

std::size_t Profile::FindSection(std::string_view section) const {
    const auto it = first_.find(Lower(section));
    return it == first_.end() ? lines_.size() : it->second;
}

// upper_bound skips the header itself and gives the next one. With headers at 0 and 4, the section
// at 0 ends at 4 and the one at 4 ends at lines_.size().
std::size_t Profile::SectionEnd(std::size_t header) const {
    const auto next = std::upper_bound(headers_.begin(), headers_.end(), header);
    return next == headers_.end() ? lines_.size() : *next;
}

// A missing key gives the section's end, so callers compare the result with SectionEnd(header),
// not with lines_.size().
std::size_t Profile::FindKey(std::size_t header, std::string_view key) const {
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind == Kind::Entry && SameName(lines_[i].Name(), key))
            return i;
    }
    return end;
}

bool Profile::HasSection(std::string_view section) const {
    return FindSection(Trim(section)) != lines_.size();
}

std::optional<std::string> Profile::Get(std::string_view section, std::string_view key) const {
    const std::size_t header = FindSection(Trim(section));
    if (header == lines_.size())
        return std::nullopt;
    const std::size_t i = FindKey(header, Trim(key));
    if (i == SectionEnd(header))
        return std::nullopt;
    std::string_view v = lines_[i].Value();
    // The size test keeps a lone quote as it is. Blanks inside the quotes survive, since trimming
    // was done before; the cut to kMaxValue comes after the quotes are gone.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v.substr(0, kMaxValue));
}

// Without this, a line added after an unterminated last line would run into it: "a=1" and "b=2"
// would be written as "a=1b=2".
void Profile::EndLastLine() {
    if (!lines_.empty() && lines_.back().eol == Eol::None)
        lines_.back().eol = Eol::CrLf;
}

bool Profile::WouldSet(std::string_view section, std::string_view key,
                       std::string_view value) const {
    section = Trim(section);
    key = Trim(key);
    value = Trim(value);
    CheckStorable(section, key, value);
    const std::size_t header = FindSection(section);
    if (header == lines_.size())
        return true;
    const std::size_t i = FindKey(header, key);
    // Value() still has its quotes, so a stored "5" in quotes differs from a plain 5 and counts as
    // a change. Set compares in the same way.
    return i == SectionEnd(header) || lines_[i].Value() != value;
}

bool Profile::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    value = Trim(value);
    CheckStorable(section, key, value);

    // Going through ParseLine gives the new line its kind and spans, so the next lookup finds it
    // like a line that was read.
    const auto entry = [&](std::string_view name) {
        std::string text;
        text.reserve(name.size() + 1 + value.size());
        text.append(name).append("=").append(value);
        return ParseLine(std::move(text), Eol::CrLf);
    };
    const std::size_t header = FindSection(section);
    if (header == lines_.size()) {
        EndLastLine();
        lines_.push_back(ParseLine("[" + std::string(section) + "]", Eol::CrLf));
        const std::size_t added = lines_.size() - 1;
        // The new header has the highest index, so headers_ stays ascending, as the binary
        // searches need. The entry after it is no header and needs no index.
        headers_.push_back(added);
        first_.try_emplace(Lower(section), added);
        lines_.push_back(entry(key));
        changed_ = true;
        return true;
    }
    const std::size_t end = SectionEnd(header);
    const std::size_t i = FindKey(header, key);
    if (i != end) {
        // An equal value leaves the line alone, including blanks around its '='. "Key = 5" set to
        // 5 stays as it is; set to 6 it becomes "Key=6".
        if (lines_[i].Value() == value)
            return false;
        // The key keeps the spelling the file gives it.
        lines_[i] = entry(std::string(lines_[i].Name()));
        changed_ = true;
        return true;
    }
    // Only the last line of the file can lack a line end, so this matters just when the section
    // runs to the end.
    if (end == lines_.size())
        EndLastLine();
    // The entry goes directly before the next header, after any blank lines that close the
    // section. With headers at 0 and 3, a new key of the first section lands at 3 and the second
    // header moves to 4.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(end), entry(key));
    // Every header after the new line moves down by one.
    for (auto it = std::lower_bound(headers_.begin(), headers_.end(), end); it != headers_.end();
         ++it)
        ++*it;
    // first_ holds the same positions as headers_ and must shift with it, or later lookups would
    // start at the wrong line.
    for (auto& [name, at] : first_) {
        if (at >= end)
            ++at;
    }
    changed_ = true;
    return true;
}

bool Profile::EraseSection(std::string_view section) {
    section = Trim(section);
    // Every section of the name goes: a later duplicate must not show through
    // once the first is erased.
    const std::size_t before = lines_.size();
    std::vector<Line> kept;
    kept.reserve(before);
    bool dropping = false;
    for (Line& line : lines_) {
        // Each header decides anew, so dropping ends at the next section of another name. Lines
        // before the first header are kept.
        if (line.kind == Kind::Header)
            dropping = SameName(line.Name(), section);
        if (!dropping)
            kept.push_back(std::move(line));
    }
    // This has to come before the size test: the loop has moved the kept lines out of lines_, even
    // when nothing was dropped.
    lines_ = std::move(kept);
    if (lines_.size() == before)
        return false;
    Index();
    changed_ = true;
    return true;
}

std::string Profile::Serialize() const {
    std::size_t size = mark_.size();
    for (const Line& line : lines_)
        size += line.text.size() + EolText(static_cast<int>(line.eol)).size();
    std::string out;
    out.reserve(size);
    out += mark_;
    for (const Line& line : lines_) {
        out += line.text;
        out += EolText(static_cast<int>(line.eol));
    }
    return out;
}

}  // namespace tb
