// SPDX-License-Identifier: GPL-3.0-or-later
// An error report for tests: records every message shown, and can run a
// callback while the report is "open", as a record arriving during the modal
// box would be handled.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cp1251.h"
#include "error_report.h"

namespace tb::test {

class RecordingErrorReport : public ErrorReport {
  public:
    void Show(std::string_view message) override {
        messages.emplace_back(message);
        ++open;
        if (whileOpen)
            whileOpen();
        --open;
    }

    void ShowWithDetail(std::string_view message, std::string_view detail) override {
        details.emplace_back(detail);
        Show(message);
    }

    // The messages as UTF-8.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const auto& m : messages)
            out.push_back(Cp1251ToUtf8(m));
        return out;
    }

    std::vector<std::string> messages;  // Windows-1251, as shown
    std::vector<std::string> details;  // of the messages shown with one, UTF-8
    std::function<void()> whileOpen;
    int open = 0;  // how many reports are open now (nested reports count)
};

}  // namespace tb::test
