// The Windows profile (INI) format on an in-memory copy of a file's bytes, kept
// the way the Windows profile functions keep it: lines that are not touched
// stay byte for byte, new and changed lines are "Key=Value" ending in CR LF,
// and section and key names match without regard to ASCII case. The byte-level
// rules are written down in docs/profile-format.md.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class Profile {
  public:
    // The longest value Get gives, as the profile functions' 2048-byte buffer.
    static constexpr std::size_t kMaxValue = 2047;

    Profile() = default;
    // Any bytes parse; nothing is refused.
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

    // Removes the section's header and every line up to the next header, for
    // every section of that name. Returns whether the bytes changed.
    bool EraseSection(std::string_view section);

    std::string Serialize() const;

    // Whether any Set or EraseSection changed the bytes since parsing.
    bool Changed() const { return changed_; }

  private:
    enum class Kind { Blank, Header, Entry };
    struct Line {
        std::string text;  // without its line end
        std::string eol;   // "\r\n", "\n", "\r", or "" for a last line without one
        Kind kind = Kind::Blank;
        std::string name;   // section or key name, trimmed
        std::string value;  // an entry's value, trimmed, quotes kept
    };

    static Line ParseLine(std::string text, std::string eol);
    // Index of the first header named `section`, or lines_.size().
    std::size_t FindSection(std::string_view section, std::size_t from = 0) const;
    // One past the last line of the section whose header is at `header`.
    std::size_t SectionEnd(std::size_t header) const;
    void EndLastLine();

    std::vector<Line> lines_;
    bool changed_ = false;
};

}  // namespace tb
