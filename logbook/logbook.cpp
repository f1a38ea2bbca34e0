#include "logbook.h"

#include <cstdio>
#include <utility>

#include "logbook_file.h"

namespace tb::logbook {

Logbook::Logbook(std::string path, std::string program, Warn warn)
    : path_(std::move(path)), program_(std::move(program)), warn_(std::move(warn)) {}

void Logbook::OnReset(const ResetEvent& event) noexcept {
    const bool rollOver =
        event.kind == ResetEvent::Kind::DayClosed || event.kind == ResetEvent::Kind::MonthClosed;
    if (rollOver && !event.stamped) {
        return;
    }
    try {
        AppendRows(path_, {RowFromEvent(event, program_)});
    } catch (const std::exception& e) {
        try {
            const std::string message = program_ + ": logbook row lost: " + e.what();
            if (warn_) {
                warn_(message);
            } else {
                std::fprintf(stderr, "%s\n", message.c_str());
            }
        } catch (...) {
            // Nothing more can be told.
        }
    } catch (...) {
    }
}

}  // namespace tb::logbook
