// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline.h"

#include <algorithm>
#include <limits>
#include <map>

#include "texts.h"

namespace tb::logreport {

namespace {

// "yyyy-mm-dd hh:mm" of a row's `at`.
QString Shown(const std::string& at) {
    QString s = Q(at.substr(0, 16));
    if (s.size() > 10) {
        s[10] = QLatin1Char(' ');
    }
    return s;
}

}  // namespace

// The main pass over the rows gives each its instant, remarks and sort key and counts the
// closings; a second adds the remarks that need the final counts. Only then are entries moved,
// because keys and lines go by the index in the logbook.
std::vector<Entry> Order(std::vector<logbook::LogRow> rows, const std::vector<std::size_t>& lines,
                         std::int64_t nowUnix) {
    std::vector<Entry> out(rows.size());
    // Looked for ahead of the main pass, since rows logged before the first one with an offset are
    // read with it too.
    std::optional<int> firstOffset;
    for (const auto& r : rows) {
        if (const auto at = logbook::ParseAt(r.at); at && at->offsetSeconds) {
            firstOffset = at->offsetSeconds;
            break;
        }
    }
    // Each row's key: its moment when that is plausible, else the key of
    // the row before it, so that it stays where it was logged.
    std::vector<std::int64_t> key(rows.size());
    // Rows ahead of the first plausible one get the smallest key and so stay in front.
    std::int64_t previousKey = std::numeric_limits<std::int64_t>::min();
    // Only plausible rows set these: one row from 2099 would otherwise get the normal rows after
    // it marked as logged late.
    std::optional<std::int64_t> first, latest;
    std::string firstAt;
    std::map<std::pair<std::string, std::string>, std::size_t> closings;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Entry& e = out[i];
        e.row = std::move(rows[i]);
        e.line = i < lines.size() ? lines[i] : 0;
        const auto at = logbook::ParseAt(e.row.at);
        bool plausible = false;
        if (!at) {
            e.remarks.push_back(U8(Texts::tr("time not readable: '%1'").arg(Q(e.row.at))));
        } else {
            e.offsetKnown = at->offsetSeconds.has_value();
            if (e.offsetKnown) {
                e.instant = at->UnixSeconds();
            } else if (firstOffset) {
                e.instant = logbook::AtTime{at->localMs, firstOffset}.UnixSeconds();
            } else {
                // In the repeated autumn hour a local time fits two instants; the latest plausible
                // one so far goes along to tell them apart.
                e.instant = logbook::UnixSecondsOfLocal(
                    at->localMs, latest.value_or(std::numeric_limits<std::int64_t>::min()));
            }
            const int year = std::stoi(e.row.at.substr(0, 4));
            // The first match wins, so a row from 1970 is put down to an unset clock and not also
            // marked as before the first row.
            if (year < kFirstPlausibleYear) {
                e.remarks.push_back(
                    U8(Texts::tr("the clock was not set (a start without its clock battery)")));
            } else if (*e.instant > nowUnix + kFutureSlackSeconds) {
                e.remarks.push_back(U8(Texts::tr("in the future")));
            } else if (first && *e.instant < *first) {
                e.remarks.push_back(
                    U8(Texts::tr("before the first row (%1): the clock was set back")
                           .arg(Shown(firstAt))));
            } else {
                plausible = true;
                if (latest && *e.instant < *latest) {
                    e.remarks.push_back(U8(
                        Texts::tr("logged after a row of a later time: the clock was set back")));
                }
                if (!first) {
                    first = e.instant;
                    firstAt = e.row.at;
                }
                latest = std::max(latest.value_or(*e.instant), *e.instant);
            }
            // A day closed at a time not after that day, or a month at a
            // time within it (a time that is right otherwise).
            const std::string& p = e.row.period;
            // Dates of this form compare as text in the order of time. A day closed on 2026-05-31
            // for 2026-05-31 or 2026-06-01 is early, for 2026-05-30 it is not.
            const bool early =
                (e.row.event == "day" && p.size() == 10 && e.row.at.substr(0, 10) <= p) ||
                (e.row.event == "month" && p.size() == 7 && e.row.at.substr(0, 7) <= p);
            if (plausible && early) {
                e.remarks.push_back(U8(e.row.event == "day"
                                           ? Texts::tr("closed before the day was over")
                                           : Texts::tr("closed before the month was over")));
            }
        }
        if ((e.row.event == "day" || e.row.event == "month") && !e.row.period.empty()) {
            ++closings[{e.row.event, e.row.period}];
        }
        // Rows at 07:00 UTC, in 1970, in 2000 and at 08:00 UTC get the keys 07:00, 07:00, 07:00
        // and 08:00, which are already sorted.
        key[i] = plausible ? *e.instant : previousKey;
        previousKey = key[i];
    }
    // The count is complete only now, so the first closing of a repeated day is marked like the
    // later ones.
    for (Entry& e : out) {
        const auto n = closings.find({e.row.event, e.row.period});
        if (n != closings.end() && n->second > 1) {
            e.remarks.push_back(U8(e.row.event == "day"
                                       ? Texts::tr("this day was closed %n times", nullptr,
                                                   static_cast<int>(n->second))
                                       : Texts::tr("this month was closed %n times", nullptr,
                                                   static_cast<int>(n->second))));
        }
    }
    // Most logbooks are in the order of their moments already.
    if (std::is_sorted(key.begin(), key.end())) {
        return out;
    }
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Equal keys must keep the logged order: a row that took over its predecessor's key could
    // otherwise land ahead of it.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
    // Put each entry in its place by swaps along the cycles of the order.
    std::vector<bool> placed(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (placed[i]) {
            continue;
        }
        std::size_t j = i;
        // order[j] names the entry that belongs at j. With order 0, 2, 1 the cycle from 1 swaps
        // places 1 and 2, then stops at 2 because order[2] leads back to 1.
        for (; order[j] != i; j = order[j]) {
            std::swap(out[j], out[order[j]]);
            placed[j] = true;
        }
        placed[j] = true;
    }
    return out;
}

// The pointers lead into the given vector, which must outlive the selection and not be resized or
// reordered meanwhile.
Selection All(const std::vector<Entry>& entries) {
    Selection out;
    out.reserve(entries.size());
    for (const Entry& e : entries) {
        out.push_back(&e);
    }
    return out;
}

std::vector<logbook::LogRow> RowsOf(const Selection& entries) {
    std::vector<logbook::LogRow> rows;
    rows.reserve(entries.size());
    for (const Entry* e : entries) {
        rows.push_back(e->row);
    }
    return rows;
}

std::size_t Marked(const std::vector<Entry>& entries) {
    return static_cast<std::size_t>(std::count_if(
        entries.begin(), entries.end(), [](const Entry& e) { return !e.remarks.empty(); }));
}

}  // namespace tb::logreport
