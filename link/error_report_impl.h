#pragma once

#include <exception>

namespace tb {

template <class F>
bool Guarded(ErrorReport& report, F&& f) {
    std::string message;
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        message = e.what();
    }
    // Shown outside the handler so a record that arrives while the report is
    // open starts from a clean stack.
    message += '.';
    report.Show(message);
    return false;
}

}  // namespace tb
