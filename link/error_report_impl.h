// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>

#include "failure.h"

namespace tb {

template <class F>
bool Guarded(ErrorReport& report, F&& f) {
    std::string message, detail;
    try {
        f();
        return true;
    } catch (const StoreWriteError& e) {
        message = e.what();
        detail = e.Detail();
    } catch (const std::exception& e) {
        message = e.what();
    }
    // Shown outside the handler so a record that arrives while the report is
    // open starts from a clean stack.
    message += '.';
    if (detail.empty())
        report.Show(message);
    else
        report.ShowWithDetail(message, detail);
    return false;
}

}  // namespace tb
