// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tb::obd {

namespace {

// Writes exchanges with the adapter as stamped, escaped lines to a file of limited size. Sent,
// Received and Note differ only in the mark they pass to Line, which does the work under one
// mutex, so calls from several threads do not mix their lines.
std::string UtcStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // strftime returns the length without the terminator, so the fraction is written over it: 7 ms
    // appends ".007Z".
    std::snprintf(text + n, sizeof text - n, ".%03dZ", int(ms));
    return text;
}

}  // namespace

// The backslash itself is doubled, so one in the text cannot be mistaken for an escape. A tab
// becomes \x09.
std::string EscapedText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative; the cast keeps the range
        // test and the hex digits right.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(byte));
            out += hex;
        } else
            out += c;
    }
    return out;
}

std::shared_ptr<ExchangeLog> ExchangeLog::Open(const std::string& path, std::string* error) {
    auto file = LimitedFile::Open(path, LimitedFile::Mode::kAppend, kLimitBytes, error);
    if (!file)
        return nullptr;
    return std::shared_ptr<ExchangeLog>(new ExchangeLog(std::move(file)));
}

void ExchangeLog::Sent(std::string_view command) {
    Line('>', command);
}
void ExchangeLog::Received(std::string_view answer) {
    Line('<', answer);
}
void ExchangeLog::Note(std::string_view event) {
    Line('#', event);
}

void ExchangeLog::Line(char mark, std::string_view text) {
    std::lock_guard lock(mutex_);
    // Checked first, so a full log costs no stamping or escaping.
    if (file_->Full())
        return;
    const std::string stamp = UtcStamp();
    file_->Write(stamp + " " + mark + " " + EscapedText(text) + "\n",
                 stamp + " # log size limit reached; nothing more is written\n");
}

}  // namespace tb::obd
