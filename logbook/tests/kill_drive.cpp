// SPDX-License-Identifier: GPL-3.0-or-later
// The four-trip board with the logbook on a real store, driven as fast as it
// goes by the kill run's schedule until it is killed (or, with a count, for
// that many cycles). Each start carries on from the cycles the store has
// committed, as the dashboard carries on from the store after a power cut.
//   logbook_kill_drive STORE [CYCLES]
#include <cstdio>
#include <string>

#include "board.h"
#include "cp1251.h"
#include "kill_schedule.h"
#include "logbook.h"
#include "logbook_file.h"
#include "parameter_record.h"
#include "quiet_parts.h"
#include "recording_error_report.h"

namespace {

using namespace tb;

void Feed(Board& board, std::uint32_t id, const std::string& value) {
    const auto data = EncodeParameterRecord(value, "x,y");
    board.HandleRecord(id, data.data(), data.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: logbook_kill_drive STORE [CYCLES]\n");
        return 2;
    }
    const std::string path = argv[1];
    const long limit = argc > 2 ? std::stol(argv[2]) : -1;
    TripStore store(path);
    test::QuietDisplay display;
    test::QuietLink link;
    test::FakeClock clock;
    test::RecordingErrorReport report;
    logbook::Logbook book(logbook::LogbookPathFor(path), "tripboard");
    Board board(BoardEnv{display, link, clock, store, report, &book});

    const auto stored = [&](const char* section) {
        auto s = store.Open();
        const double x = s.ReadFloat(section, "Trip");
        s.Release();
        return x;
    };
    const long committed = static_cast<long>(stored("TripTotal"));
    Feed(board, 11, "800");
    Feed(board, 86, "3.6");
    Feed(board, 131, "0");
    for (long i = 1; limit < 0 || i <= limit; ++i) {
        const long cycle = committed + i;
        if (killrun::TripResetBefore(cycle) && stored("TripA") != 0) {
            board.Button8Click();
        }
        if (killrun::RefuelBefore(cycle)) {
            board.SetPendingRefuel(killrun::FullTank(cycle) ? 36 : 10, killrun::FullTank(cycle));
        }
        clock.advance(1000);
        clock.setToday(killrun::DayOf(cycle));
        Feed(board, 134, std::to_string(i));
        Feed(board, 87, std::to_string(i));
        if (!report.messages.empty()) {
            std::fprintf(stderr, "logbook_kill_drive: %s\n", report.messages.back().c_str());
            return 1;
        }
    }
    return 0;
}
