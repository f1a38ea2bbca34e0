// SPDX-License-Identifier: GPL-3.0-or-later
// The rows in the order of their moments, with what is implausible about
// their times marked: across clock changes, a move west, clocks never set,
// set back or far ahead, a day closed twice.
#include "timeline.h"

#include <gtest/gtest.h>

#include "time_zone.h"

namespace tb::logreport {
namespace {

using logbook::LogRow;

// Runs Order over small hand-built logbooks and checks where each row lands and which remarks it
// carries. A case gives its rows as logged, the expected order as indexes into them, and the
// expected remarks per logged row. The invented line numbers passed along lead each returned entry
// back to its row, so remarks are checked by logged position and not by sorted place. Now and the
// time zone are fixed, as both decide results.
LogRow Row(const char* event, const char* at, const char* period = "") {
    LogRow r;
    r.event = event;
    r.at = at;
    r.period = period;
    r.section = "TripDay";
    // Order reads only the time, event and period; these values merely take part in the row
    // comparison further down.
    r.distance = r.fuel = r.engineTime = r.odometer = "1";
    r.program = "tripboard";
    return r;
}

// 2027-01-02T00:00:00Z, the report's now.
constexpr std::int64_t kNow = 1'798'848'000;

TEST(ReportTimeline, OrdersByTheMomentAndMarksTimesThatCannotBeRight) {
    struct Case {
        const char* name;
        std::vector<LogRow> rows;
        std::vector<std::size_t> order;    // of the rows as logged
        std::vector<std::string> remarks;  // per row as logged: a word of each, or ""
    };
    // In the autumn cases 02:50+02:00 is 00:50 UTC and 02:10+01:00 is 01:10 UTC, so the smaller
    // wall time comes later; the move west likewise goes from 14:00 to 15:00 UTC. In the day
    // closed twice, the row of 23:10 sorts before the one of 00:00:05 logged ahead of it, hence 0,
    // 2, 1, 3.
    const std::vector<Case> cases = {
        {"the autumn hour twice, with offsets",
         {Row("trip", "2026-10-25T02:50:00+02:00"), Row("trip", "2026-10-25T02:10:00+01:00"),
          Row("trip", "2026-10-25T03:20:00+01:00")},
         {0, 1, 2},
         {"", "", ""}},
        {"the autumn hour twice, older rows without offsets",
         {Row("trip", "2026-10-25T02:50:00"), Row("trip", "2026-10-25T02:10:00"),
          Row("trip", "2026-10-25T03:20:00")},
         {0, 1, 2},
         {"", "", ""}},
        {"a move west",
         {Row("trip", "2026-06-01T14:00:00+00:00"), Row("trip", "2026-06-01T10:00:00-05:00")},
         {0, 1},
         {"", ""}},
        {"rows logged out of order are placed by their moments",
         {Row("trip", "2026-06-03T10:00:00+03:00"), Row("trip", "2026-06-05T10:00:00+03:00"),
          Row("trip", "2026-06-04T10:00:00+03:00")},
         {0, 2, 1},
         {"", "", "logged after a row of a later time"}},
        {"boots without a clock battery, 1970 and 2000",
         {Row("trip", "2026-06-01T10:00:00+03:00"), Row("trip", "1970-01-01T00:00:12+00:00"),
          Row("trip", "2000-01-01T00:01:00"), Row("trip", "2026-06-01T11:00:00+03:00")},
         {0, 1, 2, 3},
         {"", "the clock was not set", "the clock was not set", ""}},
        {"far in the future, then right again",
         {Row("trip", "2026-06-01T10:00:00+03:00"), Row("trip", "2099-06-01T10:00:00+03:00"),
          Row("trip", "2026-06-02T10:00:00+03:00")},
         {0, 1, 2},
         {"", "in the future", ""}},
        {"before the first row",
         {Row("trip", "2026-06-01T10:00:00+03:00"), Row("trip", "2026-05-01T10:00:00+03:00"),
          Row("trip", "2026-06-02T10:00:00+03:00")},
         {0, 1, 2},
         {"", "before the first row (2026-06-01 10:00)", ""}},
        {"a day closed twice: the clock set back over midnight",
         {Row("day", "2026-05-31T00:00:05+03:00", "2026-05-30"),
          Row("day", "2026-06-01T00:00:05+03:00", "2026-05-31"),
          Row("day", "2026-05-31T23:10:00+03:00", "2026-06-01"),
          Row("day", "2026-06-01T00:00:09+03:00", "2026-05-31")},
         {0, 2, 1, 3},
         {"", "this day was closed 2 times",
          "logged after a row of a later time; closed before the day was over",
          "this day was closed 2 times"}},
        {"a time that is no time",
         {Row("trip", "2026-06-01T10:00:00+03:00"), Row("trip", "yesterday"),
          Row("trip", "2026-02-30T10:00:00+03:00")},
         {0, 1, 2},
         {"", "time not readable: 'yesterday'", "time not readable"}},
    };
    // Rows of a logbook without a single offset are read in the local zone, so the second case
    // needs one whose clocks go back on 2026-10-25.
    test::ScopedTimeZone zone("Europe/Berlin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> lines;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            // Differs from the index, so a position returned in place of the given line would show
            // up.
            lines.push_back(i + 2);
        }
        const std::vector<Entry> ordered = Order(c.rows, lines, kNow);
        ASSERT_EQ(ordered.size(), c.rows.size());
        std::vector<std::size_t> order;
        for (const Entry& e : ordered) {
            order.push_back(e.line - 2);
            const std::size_t i = e.line - 2;
            // Row and line must still belong together after the entries have been moved.
            EXPECT_EQ(e.row, c.rows[i]);
            std::string all;
            for (const std::string& r : e.remarks) {
                all += (all.empty() ? "" : "; ") + r;
            }
            if (c.remarks[i].empty()) {
                EXPECT_EQ(all, "") << "row " << i;
            } else {
                // Each part between semicolons must occur somewhere in the joined remarks; a
                // further remark would not fail here. Without another separator find gives npos,
                // the minimum takes the rest, and from then passes the end.
                for (std::size_t from = 0; from < c.remarks[i].size();) {
                    const std::size_t to =
                        std::min(c.remarks[i].find("; ", from), c.remarks[i].size());
                    const std::string word = c.remarks[i].substr(from, to - from);
                    EXPECT_NE(all.find(word), std::string::npos) << "row " << i << ": " << all;
                    from = to + 2;
                }
            }
        }
        EXPECT_EQ(order, c.order);
    }
}

}  // namespace
}  // namespace tb::logreport
