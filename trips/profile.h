// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows profile (INI) format on an in-memory copy of a file's bytes, kept
// the way the Windows profile functions keep it: lines that are not touched
// stay byte for byte, new and changed lines are "Key=Value" ending in CR LF,
// and section and key names match without regard to ASCII case. The byte-level
// rules are written down in docs/profile-format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tb {

class Profile {
  public:
    // The longest value Get gives, as the profile functions' 2048-byte buffer.
    static constexpr std::size_t kMaxValue = 2047;

    Profile() = default;
    // Any bytes parse; nothing is refused. A UTF-8 byte-order mark at the
    // start is kept in the bytes and is no part of the first line.
    explicit Profile(std::string_view bytes);

    // The value of the first matching key in the first matching section:
    // trimmed of blanks, one pair of matching quotes around it removed, cut to
    // kMaxValue characters. Empty for a key line without '='; nullopt when the
    // section or key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // Writes section/key=value (all three trimmed of blanks). Returns whether the
    // bytes changed. Throws std::invalid_argument for what the format cannot
    // hold: an empty name, a line end in any text, ']' in a section name, '=' in
    // a key name or a key name starting with '['.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // Whether Set would change the bytes; throws as Set does. Nothing changes.
    bool WouldSet(std::string_view section, std::string_view key, std::string_view value) const;

    // Removes the section's header and every line up to the next header, for
    // every section of that name. Returns whether the bytes changed.
    bool EraseSection(std::string_view section);
    bool HasSection(std::string_view section) const;

    std::string Serialize() const;

    // Whether any Set or EraseSection changed the bytes since parsing.
    bool Changed() const { return changed_; }
    // The bytes are now the file's own (they were committed): Changed() is false.
    void MarkCommitted() { changed_ = false; }

  private:
    enum class Kind : std::uint8_t { Blank, Header, Entry };
    enum class Eol : std::uint8_t { None, CrLf, Lf, Cr };
    // One line; its name and value are spans of its text, so a line costs one
    // string (none for a short one).
    struct Line {
        std::string text;  // without its line end
        Eol eol = Eol::None;
        Kind kind = Kind::Blank;
        std::uint32_t nameAt = 0, nameSize = 0;    // section or key name, trimmed
        std::uint32_t valueAt = 0, valueSize = 0;  // an entry's value, trimmed, quotes kept
        std::string_view Name() const { return std::string_view(text).substr(nameAt, nameSize); }
        std::string_view Value() const { return std::string_view(text).substr(valueAt, valueSize); }
    };

    static Line ParseLine(std::string text, Eol eol);
    // Index of the first header named `section`, or lines_.size().
    std::size_t FindSection(std::string_view section) const;
    // One past the last line of the section whose header is at `header`.
    std::size_t SectionEnd(std::size_t header) const;
    // Index of the first matching entry of the section at `header`, or its end.
    std::size_t FindKey(std::size_t header, std::string_view key) const;
    void EndLastLine();
    // Rebuilds the header index after lines were inserted or removed.
    void Index();

    std::string mark_;  // a UTF-8 byte-order mark the bytes began with, kept
    std::vector<Line> lines_;
    std::vector<std::size_t> headers_;  // indices of the header lines, ascending
    // First header of each section name, by its ASCII-lowercased name.
    std::unordered_map<std::string, std::size_t> first_;
    bool changed_ = false;
};

}  // namespace tb
