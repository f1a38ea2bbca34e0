// SPDX-License-Identifier: GPL-3.0-or-later
// The record of every exchange with the adapter (--log FILE): each command
// sent and each answer read, one line each, stamped with the UTC time to the
// millisecond, control characters written as \r, \n or \xNN. Made for a user
// with an adapter the bridge does not understand to send along with a report.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "limited_file.h"

namespace tb::obd {

class ExchangeLog {
  public:
    // Appends to path; nothing, with the reason in *error, when it cannot be opened.
    static std::shared_ptr<ExchangeLog> Open(const std::string& path, std::string* error);
    ExchangeLog(const ExchangeLog&) = delete;
    ExchangeLog& operator=(const ExchangeLog&) = delete;

    void Sent(std::string_view command);        // "> ATZ"
    void Received(std::string_view answer);     // "< ELM327 v1.5\r\r>"
    void Note(std::string_view event);          // "# connection lost ..."

    // The file stops growing here, with a last line that says so.
    static constexpr long kLimitBytes = 64L << 20;

  private:
    explicit ExchangeLog(std::unique_ptr<LimitedFile> file) : file_(std::move(file)) {}
    void Line(char mark, std::string_view text);

    std::mutex mutex_;
    std::unique_ptr<LimitedFile> file_;
};

// The text with control and non-ASCII bytes escaped, as the log writes it.
std::string EscapedText(std::string_view text);

}  // namespace tb::obd
