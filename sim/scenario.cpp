// SPDX-License-Identifier: GPL-3.0-or-later
#include "scenario.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace tb::sim {

namespace {

// Turns scenario text into a Scenario. LoadScenario finds the text, built in or in a file, and
// ParseScenario goes through it line by line, letting the first word choose how the other fields
// are read. The helpers check one field each and throw with the line number, so a Scenario is
// returned only when the whole text is valid.
constexpr double kMaxSegmentSeconds = 86400;
constexpr double kMaxSpeedKmh = 200;

// Returns views into the line, not copies, so they last only as long as the scenario text. '\r'
// counts as a blank, which lets files with Windows line ends parse.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        // Blanks at the end of a line leave nothing after start, and no empty token is added.
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

[[noreturn]] void Fail(int line, const std::string& why) {
    throw ScenarioError("line " + std::to_string(line) + ": " + why);
}

// Both limits are allowed values. The token must be a number to its last character, so "30s" and
// "1,5" fail.
double Number(std::string_view token, int line, double min, double max, const char* what) {
    double value = 0;
    const auto* end = token.data() + token.size();
    const auto r = std::from_chars(token.data(), end, value);
    // from_chars also accepts "inf" and "nan"; a NaN would slip through the range comparisons
    // below, so it is refused here.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(value))
        Fail(line, std::string(what) + " is not a number: " + std::string(token));
    if (value < min || value > max)
        Fail(line, std::string(what) + " out of range: " + std::string(token));
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "XXXX:SS": the code word and its status byte, in hexadecimal.
TroubleCode Code(std::string_view token, int line) {
    if (token.size() != 7 || token[4] != ':')
        Fail(line, "trouble code is not XXXX:SS: " + std::string(token));
    unsigned value = 0;
    // The six digits around the colon gather into one 24-bit number: "0301:02" gives 0x030102,
    // whose upper 16 bits are the code 0x0301 and lower 8 the status 0x02.
    for (std::size_t i = 0; i < 7; ++i) {
        if (i == 4)
            continue;
        const int d = HexDigit(token[i]);
        if (d < 0)
            Fail(line, "trouble code is not XXXX:SS: " + std::string(token));
        value = value * 16 + static_cast<unsigned>(d);
    }
    return {static_cast<std::uint16_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

std::int64_t DurationMs(std::string_view token, int line) {
    const double seconds = Number(token, line, 0, kMaxSegmentSeconds, "duration");
    // Checked again after rounding, since a tiny positive duration can vanish: 0.25 gives 250 ms,
    // but 0.0004 rounds to 0 and is refused.
    const auto ms = static_cast<std::int64_t>(std::llround(seconds * 1000));
    if (ms <= 0)
        Fail(line, "duration must be positive: " + std::string(token));
    return ms;
}

// The counts include the word itself, so "drive 30 40" has three fields. The line must have at
// least one token, as the message uses t[0].
void ExpectCount(const std::vector<std::string_view>& t, std::size_t min, std::size_t max,
                 int line) {
    if (t.size() < min || t.size() > max)
        Fail(line, "wrong number of fields for '" + std::string(t[0]) + "'");
}

}  // namespace

std::int64_t Scenario::DurationMs() const {
    std::int64_t total = 0;
    for (const auto& s : segments)
        total += s.durationMs;
    return total;
}

Scenario ParseScenario(std::string_view text) {
    Scenario scenario;
    int lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        const std::size_t eol = text.find('\n');
        // On a last line without '\n', eol is npos and substr takes all that is left; text then
        // becomes empty and ends the loop.
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        // A comment may follow fields on the same line: "idle 5 # wait" is read as "idle 5".
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const auto t = Tokens(line);
        if (t.empty())
            continue;

        const std::string_view word = t[0];
        if (word == "ambient") {
            ExpectCount(t, 2, 2, lineNo);
            scenario.ambientC = Number(t[1], lineNo, -40, 50, "ambient temperature");
        } else if (word == "codes") {
            // A later codes line replaces the earlier list, and the word alone leaves it empty.
            scenario.codes.clear();
            for (std::size_t i = 1; i < t.size(); ++i)
                scenario.codes.push_back(Code(t[i], lineNo));
        } else if (word == "off" || word == "idle" || word == "stop") {
            ExpectCount(t, 2, 2, lineNo);
            // Only three words reach this branch, so whatever is neither "off" nor "idle" is
            // "stop".
            const SegmentKind kind = word == "off"    ? SegmentKind::Off
                                     : word == "idle" ? SegmentKind::Idle
                                                      : SegmentKind::Stop;
            scenario.segments.push_back({kind, DurationMs(t[1], lineNo), 0, false});
        } else if (word == "drive") {
            ExpectCount(t, 3, 4, lineNo);
            Segment s{SegmentKind::Drive, DurationMs(t[1], lineNo),
                      Number(t[2], lineNo, 0, kMaxSpeedKmh, "speed"), false};
            // The fourth field is optional; without it overdriveOff stays false.
            if (t.size() == 4) {
                if (t[3] != "od-off")
                    Fail(lineNo, "unknown flag: " + std::string(t[3]));
                s.overdriveOff = true;
            }
            scenario.segments.push_back(s);
        } else {
            Fail(lineNo, "unknown word: " + std::string(word));
        }
    }
    // Concerns the text as a whole, so this message carries no line number.
    if (scenario.segments.empty())
        throw ScenarioError("the drive has no segments");
    return scenario;
}

Scenario LoadScenario(const std::string& nameOrPath) {
    // A built-in name wins over a file of the same name in the current folder; a slash skips the
    // lookup, so "./mixed" opens the file.
    if (nameOrPath.find('/') == std::string::npos) {
        if (const auto text = BuiltinScenarioText(nameOrPath))
            return ParseScenario(*text);
    }
    std::ifstream in(nameOrPath, std::ios::binary);
    if (!in) {
        // The message lists the built-in names, since a mistyped one ends up here as a file that
        // cannot be opened.
        std::string names;
        for (const auto n : BuiltinScenarioNames())
            names += " " + std::string(n);
        throw ScenarioError("no built-in drive or readable file '" + nameOrPath +
                            "' (built-in:" + names + ")");
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return ParseScenario(text.str());
    } catch (const ScenarioError& e) {
        throw ScenarioError(nameOrPath + ": " + e.what());
    }
}

}  // namespace tb::sim
