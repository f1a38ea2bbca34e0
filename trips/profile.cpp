#include "profile.h"

#include <stdexcept>

namespace tb {

namespace {

constexpr std::string_view kCrLf = "\r\n";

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

}  // namespace

Profile::Line Profile::ParseLine(std::string text, std::string eol) {
    Line line;
    const std::string_view t = Trim(text);
    if (t.empty()) {
        line.kind = Kind::Blank;
    } else if (const auto close = t.find(']');
               t.front() == '[' && close != std::string_view::npos) {
        line.kind = Kind::Header;
        line.name = Trim(t.substr(1, close - 1));
    } else {
        line.kind = Kind::Entry;
        const auto eq = t.find('=');
        line.name = Trim(t.substr(0, eq));
        if (eq != std::string_view::npos)
            line.value = Trim(t.substr(eq + 1));
    }
    line.text = std::move(text);
    line.eol = std::move(eol);
    return line;
}

Profile::Profile(std::string_view bytes) {
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines_.push_back(ParseLine(std::string(bytes.substr(start)), ""));
            break;
        }
        const std::size_t eolSize =
            bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
        lines_.push_back(ParseLine(std::string(bytes.substr(start, end - start)),
                                   std::string(bytes.substr(end, eolSize))));
        start = end + eolSize;
    }
}

std::size_t Profile::FindSection(std::string_view section, std::size_t from) const {
    for (std::size_t i = from; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Header && SameName(lines_[i].name, section))
            return i;
    }
    return lines_.size();
}

std::size_t Profile::SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Header)
        ++i;
    return i;
}

std::optional<std::string> Profile::Get(std::string_view section, std::string_view key) const {
    section = Trim(section);
    key = Trim(key);
    const std::size_t header = FindSection(section);
    if (header == lines_.size())
        return std::nullopt;
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const Line& line = lines_[i];
        if (line.kind != Kind::Entry || !SameName(line.name, key))
            continue;
        std::string_view v = line.value;
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            v = v.substr(1, v.size() - 2);
        }
        return std::string(v.substr(0, kMaxValue));
    }
    return std::nullopt;
}

void Profile::EndLastLine() {
    if (!lines_.empty() && lines_.back().eol.empty())
        lines_.back().eol = kCrLf;
}

bool Profile::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    value = Trim(value);
    Require(!section.empty() && !HasLineEnd(section) && section.find(']') == std::string_view::npos,
            "profile section name cannot be stored");
    Require(!key.empty() && !HasLineEnd(key) && key.find('=') == std::string_view::npos &&
                key.front() != '[',
            "profile key name cannot be stored");
    Require(!HasLineEnd(value), "profile value cannot be stored");

    const std::size_t header = FindSection(section);
    if (header == lines_.size()) {
        EndLastLine();
        lines_.push_back(ParseLine("[" + std::string(section) + "]", std::string(kCrLf)));
        lines_.push_back(
            ParseLine(std::string(key) + "=" + std::string(value), std::string(kCrLf)));
        changed_ = true;
        return true;
    }
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        Line& line = lines_[i];
        if (line.kind != Kind::Entry || !SameName(line.name, key))
            continue;
        if (line.value == value)
            return false;
        // The key keeps the spelling the file gives it.
        line = ParseLine(line.name + "=" + std::string(value), std::string(kCrLf));
        changed_ = true;
        return true;
    }
    if (end == lines_.size())
        EndLastLine();
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(end),
                  ParseLine(std::string(key) + "=" + std::string(value), std::string(kCrLf)));
    changed_ = true;
    return true;
}

bool Profile::EraseSection(std::string_view section) {
    section = Trim(section);
    bool erased = false;
    // Every section of the name goes: a later duplicate must not show through
    // once the first is erased.
    for (std::size_t header = FindSection(section); header < lines_.size();
         header = FindSection(section, header)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
        erased = true;
    }
    changed_ = changed_ || erased;
    return erased;
}

std::string Profile::Serialize() const {
    std::size_t size = 0;
    for (const Line& line : lines_)
        size += line.text.size() + line.eol.size();
    std::string out;
    out.reserve(size);
    for (const Line& line : lines_) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

}  // namespace tb
