// SPDX-License-Identifier: GPL-3.0-or-later
#include "json.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tb::publish {

namespace {

// The length of the UTF-8 sequence at s[i], 0 when none starts there.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    // b does not check the range, so i must lie inside s and b(k) may be read only after cont(k)
    // has succeeded.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF) {
        return cont(1) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would
        // encode a surrogate.
        if (!cont(1) || !cont(2) || (c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F)) {
            return 0;
        }
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // The second byte is limited again: below 0x90 after 0xF0 is overlong, above 0x8F after
        // 0xF4 lies past U+10FFFF.
        if (!cont(1) || !cont(2) || !cont(3) || (c == 0xF0 && b(1) < 0x90) ||
            (c == 0xF4 && b(1) > 0x8F)) {
            return 0;
        }
        return 4;
    }
    return 0;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t n = Utf8Length(text, i);
        if (n == 0) {
            // U+FFFD stands in for one bad byte, and reading goes on at the next, so the output
            // stays valid UTF-8.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out + "\"";
}

bool IsJsonNumber(std::string_view t) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
        }
        return i - from;
    };
    if (i < t.size() && t[i] == '-') {
        ++i;
    }
    // A leading zero must stand alone: for "01" the scan stops after the 0 and the final length
    // test fails.
    if (i < t.size() && t[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return false;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (digits() == 0) {
            return false;
        }
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return i == t.size();
}

// Text that is already a JSON number is returned unchanged, so "1.50" keeps its last zero. Other
// decimal spellings are parsed and rewritten: "+5" gives 5, ".5" gives 0.5 and "007" gives 7.
std::optional<std::string> NumberText(std::string_view text) {
    if (IsJsonNumber(text)) {
        return std::string(text);
    }
    std::string_view v = text;
    if (!v.empty() && v.front() == '+') {
        v.remove_prefix(1);
    }
    double x = 0;
    const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), x,
                                           std::chars_format::fixed);
    // The whole text must be consumed, so "12 km" is refused; isfinite is needed because
    // from_chars also accepts "inf" and "nan".
    if (v.empty() || ec != std::errc() || ptr != v.data() + v.size() || !std::isfinite(x)) {
        return std::nullopt;
    }
    std::array<char, 32> buf{};
    // Writes the shortest text that reads back as the same double, which fits in 32 characters.
    const auto written = std::to_chars(buf.data(), buf.data() + buf.size(), x);
    return std::string(buf.data(), written.ptr);
}

void JsonObject::Key(std::string_view key) {
    if (body_.size() > 1) {
        body_ += ',';
    }
    body_ += JsonString(key);
    body_ += ':';
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value) {
    Key(key);
    body_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::Number(std::string_view key, std::string_view text) {
    Key(key);
    // Text that is no number becomes null, which keeps the key and leaves the object valid.
    body_ += NumberText(text).value_or("null");
    return *this;
}

JsonObject& JsonObject::Integer(std::string_view key, std::int64_t value) {
    Key(key);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Bool(std::string_view key, bool value) {
    Key(key);
    body_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Json(std::string_view key, std::string_view json) {
    Key(key);
    // Appended without check or escaping, so the caller must pass one complete JSON value.
    body_ += json;
    return *this;
}

}  // namespace tb::publish
