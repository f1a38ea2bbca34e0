// SPDX-License-Identifier: GPL-3.0-or-later
// The error report shown at every event boundary, and the guard that catches
// a failure there.
#pragma once

#include <string>
#include <string_view>

namespace tb {

class ErrorReport {
public:
    virtual ~ErrorReport() = default;
    // Modal: returns when the driver has dismissed it. Windows-1251 text.
    virtual void Show(std::string_view message) = 0;
    // The same with a second, smaller text under it (UTF-8): why, and what to
    // do. Without a place for it, the message alone.
    virtual void ShowWithDetail(std::string_view message, std::string_view /*detail*/) {
        Show(message);
    }
};

// Runs f; a failure is shown as its message with a full stop added.
// Returns false when f failed.
template <class F>
bool Guarded(ErrorReport& report, F&& f);

}  // namespace tb

#include "error_report_impl.h"
