// SPDX-License-Identifier: GPL-3.0-or-later
#include "report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>

#include "cp1251.h"
#include "csv.h"
#include "file_bytes.h"
#include "number_text.h"
#include "profile.h"
#include "texts.h"
#include "trip_counters.h"
#include "trip_store.h"

namespace tb::logreport {

using logbook::LogRow;

// Turns the options, the logbook rows and the store into the tables, verdict and CSV bytes that
// the console and the page use. ParseOptions gives the kind and the date range, Select or
// SelectAll picks entries, and TableOf formats them for PrintTable. CurrentFigures reads the store
// instead of the logbook. Calibrate pairs full fills, which CalibrationTable and
// CalibrationVerdict then present. A Selection holds pointers into the vector of entries it was
// made from, so that vector must outlive it and not change.
std::string Usage() {
    return U8(Texts::tr(
        "usage: tripboard-log [--days | --months | --tanks | --trips] [--from DATE] [--to DATE]\n"
        "                     [--last N] [--csv FILE | --csv-plain FILE] [--chart FILE.png]\n"
        "                     [--html FILE] [--store FILE] [--logbook FILE] [--help]\n"
        "\n"
        "Reports on the logbook that tripboard and tripboard-ab keep beside their store.\n"
        "Without a kind: the store's current figures, the last N days, months and\n"
        "tanks, and the fuel calibration.\n"
        "\n"
        "  --days, --months       the days or months closed\n"
        "  --tanks                the refuels, with the tank's figures since the one before,\n"
        "                         and the fuel calibration between full fills\n"
        "  --trips                the trip resets\n"
        "  --from DATE, --to DATE only rows of these days (yyyy-mm-dd, both included)\n"
        "  --last N               rows of each kind in the overview (default 5)\n"
        "  --csv FILE             write the chosen rows (all rows without a kind) as CSV,\n"
        "                         after a UTF-8 byte-order mark for spreadsheets\n"
        "  --csv-plain FILE       the same without the byte-order mark\n"
        "  --chart FILE.png       draw consumption and distance per day, month or tank\n"
        "                         (days without a kind) as a bar chart; FILE.svg for SVG\n"
        "  --html FILE            write the report as one page for a browser: the store,\n"
        "                         the tables, the calibration and the charts\n"
        "  --store FILE           the store (default $XDG_DATA_HOME/tripboard/rashod.ini)\n"
        "  --logbook FILE         the logbook (default logbook.csv beside the store)\n"
        "\n"
        "Times are the dashboard's local time with its UTC offset; a time that cannot be\n"
        "right (a clock not set, in the future, set back) is marked in the tables.\n"
        "\n"
        "Exit status: 0 done (also before the first reset, when there is no logbook yet),\n"
        "1 a file could not be read or written, 2 a bad command line or an output file\n"
        "that is the logbook, its pending rows or the store.\n"));
}

namespace {

bool IsIsoDate(const std::string& s) {
    return logbook::ParseIsoDay(s).has_value();
}

bool IsNumeric(const std::string& s) {
    // Only what a number is written with goes to the converter, which
    // throws for anything else.
    if (s.empty() || s.find_first_not_of("0123456789.+-eE") != std::string::npos) {
        return false;
    }
    try {
        // A date such as 2024-05-01 passes the character test above, so the converter has the last
        // word.
        ToFloat(s);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Code points, so Cyrillic texts line up too.
std::size_t Width(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "км" is 4 bytes
        // long but 2 wide.
        n += (c & 0xC0) != 0x80;
    }
    return n;
}

// An empty field stays empty, so a figure that was not logged shows as a blank and not as 0.0.
std::string OneDecimal(const std::string& text) {
    return text.empty() ? "" : FixedText(Number(text), 1);
}

std::string Day(const std::string& at) {
    return at.substr(0, 10);
}

}  // namespace

// An empty field counts as 0, which lets sums run over missing figures. Other text goes to
// ToFloat, and what that throws reaches the caller.
double Number(const std::string& text) {
    return text.empty() ? 0 : ToFloat(text);
}

std::string FixedText(double x, int decimals) {
    // The dash is also what NumericColumns accepts in a numeric column, so such a value does not
    // spoil the alignment.
    if (!std::isfinite(x)) {
        return "-";
    }
    // Halves away from zero where the decimals are still held, as "%.*f"
    // of the rounded value; beyond 1e15 the value is whole already.
    if (std::fabs(x) < 1e15) {
        // With one decimal 2.25 becomes 22.5, then 23, then 2.3; formatting it directly would give
        // 2.2, as an exact tie goes to the even digit.
        const double scale = std::pow(10.0, decimals);
        x = std::round(x * scale) / scale;
    }
    // Negative zero equals zero: -0.04 with one decimal rounds to -0 and is replaced here by a
    // plain 0.
    if (x == 0) {
        x = 0;  // never "-0.0"
    }
    char text[400];  // the largest double has 309 digits
    // The result's error code is not looked at because the buffer holds the longest double with
    // its sign, point and the 1 or 3 decimals asked for in this file.
    const auto r = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, decimals);
    return std::string(text, r.ptr);
}

// Drops the seconds and keeps the UTC offset: 2024-05-01T18:30:45+03:00 becomes "2024-05-01
// 18:30+03:00". Text of 19 characters or fewer has no offset to append, and an empty one stays
// empty.
std::string Moment(const std::string& at) {
    std::string m = at.substr(0, 16);
    if (m.size() > 10) {
        m[10] = ' ';
    }
    return at.size() > 19 ? m + at.substr(19) : m;
}

Options ParseOptions(int argc, const char* const* argv) {
    Options o;
    // Moves i on to the value, so the loop continues with the option after it. An empty value is
    // refused like a missing one, since an empty path or date in Options means not given.
    const auto value = [&](int& i, const std::string& name) {
        if (i + 1 >= argc) {
            throw UsageError(U8(Texts::tr("%1 needs a value").arg(Q(name))));
        }
        std::string v = argv[++i];
        if (v.empty()) {
            throw UsageError(U8(Texts::tr("%1 needs a value").arg(Q(name))));
        }
        return v;
    };
    // Repeating the same kind is allowed; a second, different one is an error.
    const auto setKind = [&](Kind k) {
        if (o.kind && *o.kind != k) {
            throw UsageError(U8(Texts::tr("choose one of --days, --months, --tanks and --trips")));
        }
        o.kind = k;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--days") {
            setKind(Kind::Days);
        } else if (a == "--months") {
            setKind(Kind::Months);
        } else if (a == "--tanks") {
            setKind(Kind::Tanks);
        } else if (a == "--trips") {
            setKind(Kind::Trips);
        } else if (a == "--from" || a == "--to") {
            const std::string d = value(i, a);
            if (!IsIsoDate(d)) {
                throw UsageError(U8(Texts::tr("%1 wants a date as yyyy-mm-dd that exists, not '%2'")
                                        .arg(Q(a), Q(d))));
            }
            (a == "--from" ? o.from : o.to) = d;
        } else if (a == "--last") {
            const std::string n = value(i, a);
            // At most six digits, so the largest value is 999999 and stoul cannot overflow. Zero
            // is accepted and gives empty tables in the overview.
            if (n.empty() || n.size() > 6 ||
                n.find_first_not_of("0123456789") != std::string::npos) {
                throw UsageError(U8(Texts::tr("--last wants a whole number, not '%1'").arg(Q(n))));
            }
            o.last = static_cast<std::size_t>(std::stoul(n));
        } else if (a == "--csv") {
            o.csvPath = value(i, a);
        } else if (a == "--csv-plain") {
            // --csv-plain FILE, or --csv FILE --csv-plain.
            o.csvPlain = true;
            // The next argument is the file unless it starts with a dash. Without a file, a --csv
            // FILE must already have been read, so --csv-plain on its own has to come after it.
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                o.csvPath = value(i, a);
            } else if (o.csvPath.empty()) {
                throw UsageError(U8(Texts::tr("%1 needs a value").arg(Q(a))));
            }
        } else if (a == "--html") {
            o.htmlPath = value(i, a);
        } else if (a == "--chart") {
            o.chartPath = value(i, a);
        } else if (a == "--store") {
            o.storePath = value(i, a);
        } else if (a == "--logbook") {
            o.logbookPath = value(i, a);
        } else {
            throw UsageError(U8(Texts::tr("unknown option '%1'").arg(Q(a))));
        }
    }
    // Dates as yyyy-mm-dd sort as text in calendar order, so no conversion is needed. Equal dates
    // pass and mean a single day.
    if (!o.from.empty() && !o.to.empty() && o.from > o.to) {
        throw UsageError(U8(Texts::tr("--from %1 is after --to %2").arg(Q(o.from), Q(o.to))));
    }
    return o;
}

namespace {

// Whatever is not a day, month or refuel counts as a trip reset, so each row belongs to exactly
// one kind.
Kind KindOfEvent(const std::string& event) {
    return event == "day"      ? Kind::Days
           : event == "month"  ? Kind::Months
           : event == "refuel" ? Kind::Tanks
                               : Kind::Trips;
}

// Keeps a row when its span of days touches the range. Both ends are included, and an empty bound
// is open.
bool Within(const LogRow& r, Kind kind, const std::string& from, const std::string& to) {
    std::string first, last;
    if (kind == Kind::Days) {
        // A day goes by the period it covers, not by the time it was logged, so one closed after
        // midnight still belongs to its own date.
        first = last = r.period;
    } else if (kind == Kind::Months) {
        first = r.period + "-01";
        // The comparison is between texts, so 31 serves for every month: 2024-02 ends at
        // "2024-02-31", which is not before a --from of 2024-02-15, and February is kept.
        last = r.period + "-31";
    } else {
        first = last = Day(r.at);
    }
    return (from.empty() || last >= from) && (to.empty() || first <= to);
}

}  // namespace

// Entries come out in the order of rows, which Calibrate and the tables rely on. Two empty dates
// select every row of the kind.
Selection Select(const std::vector<Entry>& rows, Kind kind, const std::string& from,
                 const std::string& to) {
    Selection out;
    for (const Entry& e : rows) {
        if (KindOfEvent(e.row.event) == kind && Within(e.row, kind, from, to)) {
            out.push_back(&e);
        }
    }
    return out;
}

Selection SelectAll(const std::vector<Entry>& rows, const std::string& from,
                    const std::string& to) {
    Selection out;
    for (const Entry& e : rows) {
        // Each row is tested by the rule of its own kind, so one range can take in a whole month
        // beside single days and refuels.
        if (Within(e.row, KindOfEvent(e.row.event), from, to)) {
            out.push_back(&e);
        }
    }
    return out;
}

// A column is numeric until a cell disproves it. Empty cells and "-" do not count against it, so a
// column with no other content, or a table without rows, is numeric throughout. The result has one
// entry for each header cell.
std::vector<bool> NumericColumns(const Table& t) {
    std::vector<bool> numeric(t.header.size(), true);
    for (const auto& row : t.rows) {
        for (std::size_t c = 0; c < row.size() && c < numeric.size(); ++c) {
            if (numeric[c] && !row[c].empty() && row[c] != "-" && !IsNumeric(row[c])) {
                numeric[c] = false;
            }
        }
    }
    return numeric;
}

void PrintTable(std::ostream& out, const Table& t) {
    std::vector<std::size_t> width(t.header.size());
    const std::vector<bool> numeric = NumericColumns(t);
    for (std::size_t c = 0; c < t.header.size(); ++c) {
        width[c] = Width(t.header[c]);
    }
    for (const auto& row : t.rows) {
        // Cells beyond the header have no column and are passed over here as in the printing
        // below.
        for (std::size_t c = 0; c < row.size() && c < width.size(); ++c) {
            width[c] = std::max(width[c], Width(row[c]));
        }
    }
    if (!t.title.empty()) {
        out << t.title << '\n';
    }
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < width.size(); ++c) {
            // A row shorter than the header is filled up with empty cells.
            const std::string cell = c < cells.size() ? cells[c] : "";
            // The sizes are unsigned, so min keeps the difference from wrapping round to a huge
            // padding.
            const std::string pad(width[c] - std::min(width[c], Width(cell)), ' ');
            text += c == 0 ? "" : "  ";
            text += numeric[c] ? pad + cell : cell + pad;
        }
        // Padding after the last text is removed, so lines do not end in spaces.
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        out << text << '\n';
    };
    line(t.header);
    std::vector<std::string> rule;
    for (std::size_t w : width) {
        rule.emplace_back(w, '-');
    }
    // The rule goes through the same function as the rows, which puts its gaps where the columns
    // have theirs.
    line(rule);
    if (t.rows.empty()) {
        out << U8(Texts::tr("(none)")) << '\n';
    }
    for (const auto& row : t.rows) {
        line(row);
    }
    out << '\n';
}

std::string TitleOf(Kind kind) {
    switch (kind) {
        case Kind::Days:
            return U8(Texts::tr("Days"));
        case Kind::Months:
            return U8(Texts::tr("Months"));
        case Kind::Tanks:
            return U8(Texts::tr("Tanks (figures since the refuel before)"));
        case Kind::Trips:
            // Leaves the switch for the return below it, so that every path gives a title.
            break;
    }
    return U8(Texts::tr("Trip resets"));
}

Table TableOf(Kind kind, const Selection& entries) {
    Table t;
    t.title = TitleOf(kind);
    const std::string km = U8(Texts::tr("km")), l = U8(Texts::tr("l")),
                      use = U8(Texts::tr("l/100km")), engine = U8(Texts::tr("engine")),
                      odometer = U8(Texts::tr("odometer"));
    switch (kind) {
        case Kind::Days:
            t.header = {U8(Texts::tr("day")),    km, l, use, engine, odometer,
                        U8(Texts::tr("program"))};
            break;
        case Kind::Months:
            t.header = {U8(Texts::tr("month")),  km, l, use, engine, odometer,
                        U8(Texts::tr("program"))};
            break;
        case Kind::Tanks:
            t.header = {U8(Texts::tr("refuelled")),
                        km,
                        l,
                        use,
                        U8(Texts::tr("level before")),
                        U8(Texts::tr("entered")),
                        U8(Texts::tr("level after")),
                        odometer};
            break;
        case Kind::Trips:
            t.header = {
                U8(Texts::tr("reset")), U8(Texts::tr("trip")), km, l, use, engine, odometer};
            break;
    }
    // The column exists only if at least one selected entry has a remark, so the width of a table
    // depends on the selection.
    const bool remarks = std::any_of(entries.begin(), entries.end(),
                                     [](const Entry* e) { return !e->remarks.empty(); });
    if (remarks) {
        // Has to be the last header, because TableHtml looks for it there.
        t.header.push_back(U8(Texts::tr("remark on the time")));
    }
    for (const Entry* e : entries) {
        const LogRow& r = e->row;
        const std::string dist = OneDecimal(r.distance), fuel = OneDecimal(r.fuel);
        // The consumption is shown as the logbook has it, without rounding; a missing one becomes
        // a dash.
        const std::string rate = r.consumption.empty() ? "-" : r.consumption;
        const std::string odo = OneDecimal(r.odometer);
        std::vector<std::string> cells;
        // The cells must follow the order of the headers set for the same kind in the switch
        // above.
        switch (kind) {
            case Kind::Days:
            case Kind::Months:
                cells = {r.period, dist, fuel, rate, r.engineTime, odo, r.program};
                break;
            case Kind::Tanks:
                // A refuel entered as "full" shows the word in place of litres, and by
                // NumericColumns' rule that one word makes the whole column align left.
                cells = {Moment(r.at),
                         dist,
                         fuel,
                         rate,
                         OneDecimal(r.levelBefore),
                         r.entered == "full" ? U8(Texts::tr("full")) : OneDecimal(r.entered),
                         OneDecimal(r.levelAfter),
                         odo};
                break;
            case Kind::Trips:
                // The trip is named by the last character of its section. The test for an empty
                // section keeps size() - 1 from wrapping round.
                cells = {
                    Moment(r.at), r.section.substr(r.section.empty() ? 0 : r.section.size() - 1),
                    dist,         fuel,
                    rate,         r.engineTime,
                    odo};
                break;
        }
        if (remarks) {
            std::string text;
            // Joined as "! first; second". An entry without remarks still gets an empty cell, so
            // that all rows keep the header's length.
            for (const std::string& m : e->remarks) {
                text += (text.empty() ? "! " : "; ") + m;
            }
            cells.push_back(text);
        }
        t.rows.push_back(std::move(cells));
    }
    return t;
}

namespace {

// The store's bytes, read as the report finds them: nothing for a missing
// file, never from anything but a plain file of a sane size.
std::string StoreBytes(const std::string& path) {
    constexpr std::size_t kMaxStoreBytes = 16u << 20;
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; the check for a
    // plain file then turns the pipe away.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        // A missing store is no error: the figures then come out as zeros. Other failures to open
        // it throw.
        if (errno == ENOENT) {
            return {};
        }
        throw logbook::LogbookError(path + ": " + std::strerror(errno));
    }
    struct stat st {};
    std::string bytes;
    // Asks the open descriptor and not the path, so the file checked is the one that is read.
    const bool plain = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
    const bool read = plain && ReadAll(fd.get(), bytes, kMaxStoreBytes);
    // Kept at once, because building the message may change errno.
    const int saved = errno;
    if (!plain) {
        throw logbook::LogbookError(U8(Texts::tr("%1: not a plain file").arg(Q(path))));
    }
    if (!read) {
        throw logbook::LogbookError(path + ": " + std::strerror(saved));
    }
    return bytes;
}

}  // namespace

Table CurrentFigures(const std::string& storePath) {
    const Profile profile(StoreBytes(storePath));
    // A missing key, an empty value and a text that is no number all read as 0, so one damaged
    // entry does not stop the report.
    const auto read = [&](std::string_view section, std::string_view key) {
        const auto text = profile.Get(section, key);
        if (!text || text->empty()) {
            return 0.0;
        }
        try {
            return ToFloat(*text);
        } catch (const std::exception&) {
            return 0.0;
        }
    };
    Table t;
    t.title = U8(Texts::tr("Now (%1)").arg(Q(storePath)));
    t.header = {U8(Texts::tr("section")), U8(Texts::tr("km")),     U8(Texts::tr("l")),
                U8(Texts::tr("l/100km")), U8(Texts::tr("engine")), U8(Texts::tr("since"))};
    for (std::string_view section : kTripCounterSet) {
        const double km = read(section, kKeyTrip), l = read(section, kKeyFuel);
        std::string since;
        // Only these two sections carry a start date, with a default stamp when the key is
        // missing. The other rows leave the cell empty.
        if (section == "TripDay") {
            since = profile.Get(section, kKeyDate).value_or(std::string(kDefaultDayStamp));
        } else if (section == "TripMonth") {
            since = profile.Get(section, kKeyDate).value_or(std::string(kDefaultMonthStamp));
        }
        // 6 l over 80 km gives 600 / 80 = 7.5. Without any distance, or when the quotient is not
        // finite, there is no rate to show.
        const std::string rate =
            km != 0 && std::isfinite(l * 100 / km) ? Fixed2(l * 100 / km) : "-";
        // The stamp is converted because the store's text is in cp1251 while the tables hold
        // UTF-8.
        t.rows.push_back({std::string(section), FixedText(km, 1), FixedText(l, 1), rate,
                          FloatText(read(section, kKeyEngineTime)), Cp1251ToUtf8(since)});
    }
    // The level stands in the litres column, and the empty cells keep the row as long as the
    // header.
    t.rows.push_back({U8(Texts::tr("tank level")), "",
                      FixedText(read("TripTank", kKeyFuelLevel), 1), "", "", ""});
    return t;
}

// Sums the fuel between one full fill and the next, so the rows must be in time order. After a
// full fill, a refuel with 20 l counted and 18 entered and then a full one with 30 counted and 33
// entered give 50 counted, 51 pumped and a ratio of 1.02. An interval still open at the end is not
// returned.
std::vector<Calibration> Calibrate(const std::vector<LogRow>& refuels) {
    std::vector<Calibration> out;
    std::optional<Calibration> open;
    for (const LogRow& r : refuels) {
        if (r.event != "refuel") {
            continue;
        }
        // A fill is full by the word entered or by a level that reaches the capacity; only the
        // second kind brings litres with it.
        const bool full = r.entered == "full" || Number(r.levelAfter) >= kTankCapacity;
        // Runs before a new interval is opened below, so the fuel logged with the opening fill,
        // burnt before it, is not counted.
        if (open) {
            open->integrated += Number(r.fuel);
            // One "full" without litres makes the pumped sum unknown, and the test of pumped keeps
            // it so until the interval ends. The counted fuel is still added up.
            if (open->pumped && r.entered != "full") {
                *open->pumped += Number(r.entered);
            } else {
                open->pumped.reset();
            }
            if (full) {
                open->to = r.at;
                // With nothing counted there is nothing to divide by. The pair is returned all the
                // same, just without a ratio.
                if (open->pumped && open->integrated > 0) {
                    open->ratio = *open->pumped / open->integrated;
                }
                out.push_back(*open);
            }
        }
        if (full) {
            // The same fill that closed one interval opens the next, with both sums at zero.
            open = Calibration{r.at, "", 0, 0.0, std::nullopt};
        }
    }
    return out;
}

// Takes its own copy to sort. 0.98, 1.02 and 1.05 give 1.02; an even number of values gives the
// mean of the middle two, so 1.00 and 1.04 give 1.02 as well.
std::optional<double> Median(std::vector<double> v) {
    if (v.empty()) {
        return std::nullopt;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Table CalibrationTable(const std::vector<Calibration>& pairs) {
    Table t;
    t.title = U8(Texts::tr("Fuel calibration between full fills"));
    t.header = {U8(Texts::tr("from")), U8(Texts::tr("to")), U8(Texts::tr("pumped l")),
                U8(Texts::tr("counted l")), U8(Texts::tr("ratio"))};
    // Pairs without a ratio keep their row, with a dash where a figure is unknown.
    for (const Calibration& c : pairs) {
        t.rows.push_back({Moment(c.from), Moment(c.to), c.pumped ? FixedText(*c.pumped, 1) : "-",
                          FixedText(c.integrated, 3), c.ratio ? FixedText(*c.ratio, 3) : "-"});
    }
    return t;
}

std::string CalibrationVerdict(const std::vector<Calibration>& pairs) {
    std::vector<double> ratios;
    for (const Calibration& c : pairs) {
        if (c.ratio) {
            ratios.push_back(*c.ratio);
        }
    }
    // The median lets a single odd fill shift the result little. It is empty when no pair has a
    // ratio.
    const auto m = Median(ratios);
    if (!m) {
        return U8(
            Texts::tr("No calibration yet: it needs two full fills with the litres of every "
                      "refuel between them entered (a \"Полный бак\" gives no pump figure)."));
    }
    // A ratio of 1.25 gives (1 - 0.8) * 100 = 20, so the computed fuel reads 20 % low; 0.8 gives
    // -25, which is 25 % high. The sign picks the sentence, and the number is printed without it.
    const double off = (1 - 1 / *m) * 100;  // counted against pumped
    const QString ratio = Q(FixedText(*m, 3)), by = Q(FixedText(std::fabs(off), 1));
    // Counts only the intervals that gave a ratio, and also chooses the plural form in the
    // translation.
    const int n = static_cast<int>(ratios.size());
    return U8((off >= 0 ? Texts::tr("Median ratio pumped/counted %1 over %n interval(s): the "
                                    "computed fuel reads %2 % low.",
                                    nullptr, n)
                        : Texts::tr("Median ratio pumped/counted %1 over %n interval(s): the "
                                    "computed fuel reads %2 % high.",
                                    nullptr, n))
                  .arg(ratio, by) +
              QLatin1Char(' ') +
              Texts::tr("To correct it, give tarmolink-obd --fuel-factor %1 (times the "
                        "factor it has, if any).")
                  .arg(ratio));
}

// The header line is written even when no rows are chosen. Lines end in CR LF, the usual line end
// for CSV, and plain only leaves out the three bytes of the byte-order mark.
std::string CsvBytes(const Selection& rows, bool plain) {
    std::string bytes = plain ? "" : "\xEF\xBB\xBF";
    bytes += logbook::HeaderLine() + "\r\n";
    for (const Entry* e : rows) {
        bytes += logbook::CsvLine(e->row.Fields()) + "\r\n";
    }
    return bytes;
}

}  // namespace tb::logreport
