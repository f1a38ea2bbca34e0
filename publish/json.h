// SPDX-License-Identifier: GPL-3.0-or-later
// The little JSON the published messages need: objects of texts, numbers
// and objects, written in the order given. A figure is written as the
// window or the logbook shows it, digit for digit, when that is a JSON
// number; a text that is no number is null, so a receiver never takes a
// placeholder ("*****") for a reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tb::publish {

// The text in quotes, escaped; bytes that are not UTF-8 become U+FFFD, so
// the message stays valid JSON whatever a hand-edited file holds.
std::string JsonString(std::string_view text);

// Whether the text is a number as JSON writes one ("-0.5", "12", "1e3").
bool IsJsonNumber(std::string_view text);

// The figure as a JSON number: the text itself when it is one, else the
// number the text reads as with '.' decimals ("007", "+5", "5.") in its
// shortest form; nothing when it is no number at all.
std::optional<std::string> NumberText(std::string_view text);

class JsonObject {
  public:
    JsonObject& Text(std::string_view key, std::string_view value);
    // NumberText, or null.
    JsonObject& Number(std::string_view key, std::string_view text);
    JsonObject& Integer(std::string_view key, std::int64_t value);
    JsonObject& Bool(std::string_view key, bool value);
    // Already JSON: an object or a list written by the caller.
    JsonObject& Json(std::string_view key, std::string_view json);

    std::string Done() const { return body_ + "}"; }

  private:
    void Key(std::string_view key);
    std::string body_ = "{";
};

}  // namespace tb::publish
