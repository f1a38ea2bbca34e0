#include "report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>

#include "cp1251.h"
#include "csv.h"
#include "number_text.h"
#include "profile.h"
#include "trip_counters.h"
#include "trip_store.h"

namespace tb::logreport {

using logbook::LogRow;

const char* const kUsage =
    "usage: tripboard-log [--days | --months | --tanks | --trips] [--from DATE] [--to DATE]\n"
    "                     [--last N] [--csv FILE] [--chart FILE.png]\n"
    "                     [--store FILE] [--logbook FILE] [--help]\n"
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
    "  --csv FILE             write the chosen rows (all rows without a kind) as CSV\n"
    "  --chart FILE.png       draw consumption and distance per day, month or tank\n"
    "                         (days without a kind) as a bar chart\n"
    "  --store FILE           the store (default $XDG_DATA_HOME/tripboard/rashod.ini)\n"
    "  --logbook FILE         the logbook (default logbook.csv beside the store)\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 a bad command line.\n";

namespace {

bool IsIsoDate(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') {
        return false;
    }
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
    }
    const int month = std::stoi(s.substr(5, 2)), day = std::stoi(s.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool IsNumeric(const std::string& s) {
    if (s.empty()) {
        return false;
    }
    try {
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
        n += (c & 0xC0) != 0x80;
    }
    return n;
}

std::string OneDecimal(const std::string& text) {
    if (text.empty()) {
        return "";
    }
    double tenths = std::round(Number(text) * 10) / 10;
    if (tenths == 0) {
        tenths = 0;  // never "-0.0"
    }
    char out[64];
    std::snprintf(out, sizeof out, "%.1f", tenths);
    return out;
}

std::string Day(const std::string& at) {
    return at.substr(0, 10);
}

// The time of a row's moment, without seconds.
std::string Moment(const std::string& at) {
    std::string m = at.substr(0, 16);
    if (m.size() > 10) {
        m[10] = ' ';
    }
    return m;
}

}  // namespace

double Number(const std::string& text) {
    return text.empty() ? 0 : ToFloat(text);
}

Options ParseOptions(int argc, const char* const* argv) {
    Options o;
    const auto value = [&](int& i, const std::string& name) {
        if (i + 1 >= argc) {
            throw UsageError(name + " needs a value");
        }
        return std::string(argv[++i]);
    };
    const auto setKind = [&](Kind k) {
        if (o.kind && *o.kind != k) {
            throw UsageError("choose one of --days, --months, --tanks and --trips");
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
                throw UsageError(a + " wants a date as yyyy-mm-dd, not '" + d + "'");
            }
            (a == "--from" ? o.from : o.to) = d;
        } else if (a == "--last") {
            const std::string n = value(i, a);
            if (n.empty() || n.size() > 6 ||
                n.find_first_not_of("0123456789") != std::string::npos) {
                throw UsageError("--last wants a whole number, not '" + n + "'");
            }
            o.last = static_cast<std::size_t>(std::stoul(n));
        } else if (a == "--csv") {
            o.csvPath = value(i, a);
        } else if (a == "--chart") {
            o.chartPath = value(i, a);
        } else if (a == "--store") {
            o.storePath = value(i, a);
        } else if (a == "--logbook") {
            o.logbookPath = value(i, a);
        } else {
            throw UsageError("unknown option '" + a + "'");
        }
    }
    if (!o.from.empty() && !o.to.empty() && o.from > o.to) {
        throw UsageError("--from " + o.from + " is after --to " + o.to);
    }
    return o;
}

std::vector<LogRow> Select(const std::vector<LogRow>& rows, Kind kind, const std::string& from,
                           const std::string& to) {
    static constexpr const char* kEvents[] = {"day", "month", "refuel", "trip"};
    const std::string event = kEvents[static_cast<int>(kind)];
    std::vector<LogRow> out;
    for (const LogRow& r : rows) {
        if (r.event != event) {
            continue;
        }
        std::string first, last;
        if (kind == Kind::Days) {
            first = last = r.period;
        } else if (kind == Kind::Months) {
            first = r.period + "-01";
            last = r.period + "-31";
        } else {
            first = last = Day(r.at);
        }
        if ((!from.empty() && last < from) || (!to.empty() && first > to)) {
            continue;
        }
        out.push_back(r);
    }
    return out;
}

void PrintTable(std::ostream& out, const Table& t) {
    std::vector<std::size_t> width(t.header.size());
    std::vector<bool> numeric(t.header.size(), true);
    for (std::size_t c = 0; c < t.header.size(); ++c) {
        width[c] = Width(t.header[c]);
    }
    for (const auto& row : t.rows) {
        for (std::size_t c = 0; c < row.size() && c < width.size(); ++c) {
            width[c] = std::max(width[c], Width(row[c]));
            if (!row[c].empty() && row[c] != "-" && !IsNumeric(row[c])) {
                numeric[c] = false;
            }
        }
    }
    if (!t.title.empty()) {
        out << t.title << '\n';
    }
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < width.size(); ++c) {
            const std::string cell = c < cells.size() ? cells[c] : "";
            const std::string pad(width[c] - std::min(width[c], Width(cell)), ' ');
            text += c == 0 ? "" : "  ";
            text += numeric[c] ? pad + cell : cell + pad;
        }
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
    line(rule);
    if (t.rows.empty()) {
        out << "(none)\n";
    }
    for (const auto& row : t.rows) {
        line(row);
    }
    out << '\n';
}

Table TableOf(Kind kind, const std::vector<LogRow>& rows) {
    Table t;
    switch (kind) {
        case Kind::Days:
            t.title = "Days";
            t.header = {"day", "km", "l", "l/100km", "engine", "odometer", "program"};
            break;
        case Kind::Months:
            t.title = "Months";
            t.header = {"month", "km", "l", "l/100km", "engine", "odometer", "program"};
            break;
        case Kind::Tanks:
            t.title = "Tanks (figures since the refuel before)";
            t.header = {"refuelled",    "km",      "l",           "l/100km",
                        "level before", "entered", "level after", "odometer"};
            break;
        case Kind::Trips:
            t.title = "Trip resets";
            t.header = {"reset", "trip", "km", "l", "l/100km", "engine", "odometer"};
            break;
    }
    for (const LogRow& r : rows) {
        const std::string km = OneDecimal(r.distance), l = OneDecimal(r.fuel);
        const std::string use = r.consumption.empty() ? "-" : r.consumption;
        const std::string odo = OneDecimal(r.odometer);
        switch (kind) {
            case Kind::Days:
            case Kind::Months:
                t.rows.push_back({r.period, km, l, use, r.engineTime, odo, r.program});
                break;
            case Kind::Tanks:
                t.rows.push_back({Moment(r.at), km, l, use, OneDecimal(r.levelBefore),
                                  r.entered == "full" ? "full" : OneDecimal(r.entered),
                                  OneDecimal(r.levelAfter), odo});
                break;
            case Kind::Trips:
                t.rows.push_back({Moment(r.at), r.section.substr(r.section.size() - 1), km, l, use,
                                  r.engineTime, odo});
                break;
        }
    }
    return t;
}

Table CurrentFigures(const std::string& storePath) {
    std::ifstream in(storePath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const Profile profile(bytes.str());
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
    t.title = "Now (" + storePath + ")";
    t.header = {"section", "km", "l", "l/100km", "engine", "since"};
    for (std::string_view section : kTripCounterSet) {
        const double km = read(section, kKeyTrip), l = read(section, kKeyFuel);
        std::string since;
        if (section == "TripDay") {
            since = profile.Get(section, kKeyDate).value_or(std::string(kDefaultDayStamp));
        } else if (section == "TripMonth") {
            since = profile.Get(section, kKeyDate).value_or(std::string(kDefaultMonthStamp));
        }
        t.rows.push_back({std::string(section), OneDecimal(FloatText(km)), OneDecimal(FloatText(l)),
                          km != 0 ? Fixed2(l * 100 / km) : "-",
                          FloatText(read(section, kKeyEngineTime)), Cp1251ToUtf8(since)});
    }
    t.rows.push_back(
        {"tank level", "", OneDecimal(FloatText(read("TripTank", kKeyFuelLevel))), "", "", ""});
    return t;
}

std::vector<Calibration> Calibrate(const std::vector<LogRow>& refuels) {
    std::vector<Calibration> out;
    std::optional<Calibration> open;
    for (const LogRow& r : refuels) {
        if (r.event != "refuel") {
            continue;
        }
        const bool full = r.entered == "full" || Number(r.levelAfter) >= kTankCapacity;
        if (open) {
            open->integrated += Number(r.fuel);
            if (open->pumped && r.entered != "full") {
                *open->pumped += Number(r.entered);
            } else {
                open->pumped.reset();
            }
            if (full) {
                open->to = r.at;
                if (open->pumped && open->integrated > 0) {
                    open->ratio = *open->pumped / open->integrated;
                }
                out.push_back(*open);
            }
        }
        if (full) {
            open = Calibration{r.at, "", 0, 0.0, std::nullopt};
        }
    }
    return out;
}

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
    t.title = "Fuel calibration between full fills";
    t.header = {"from", "to", "pumped l", "counted l", "ratio"};
    for (const Calibration& c : pairs) {
        char pumped[32] = "-", counted[32], ratio[32] = "-";
        if (c.pumped) {
            std::snprintf(pumped, sizeof pumped, "%.1f", *c.pumped);
        }
        std::snprintf(counted, sizeof counted, "%.3f", c.integrated);
        if (c.ratio) {
            std::snprintf(ratio, sizeof ratio, "%.3f", *c.ratio);
        }
        t.rows.push_back({Moment(c.from), Moment(c.to), pumped, counted, ratio});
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
    const auto m = Median(ratios);
    if (!m) {
        return "No calibration yet: it needs two full fills with the litres of every refuel "
               "between them entered (a \"Полный бак\" gives no pump figure).";
    }
    const double off = (1 - 1 / *m) * 100;  // counted against pumped
    char text[320];
    std::snprintf(text, sizeof text,
                  "Median ratio pumped/counted %.3f over %zu interval%s: the computed fuel reads "
                  "%.1f %% %s. Multiply the server's fuel constant by %.3f to correct it.",
                  *m, ratios.size(), ratios.size() == 1 ? "" : "s", std::fabs(off),
                  off >= 0 ? "low" : "high", *m);
    return text;
}

void ExportCsv(const std::string& path, const std::vector<LogRow>& rows) {
    std::string bytes = logbook::HeaderLine() + "\r\n";
    for (const LogRow& r : rows) {
        bytes += logbook::CsvLine(r.Fields()) + "\r\n";
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw logbook::LogbookError("cannot write " + path + ": " + std::strerror(errno));
    }
    std::string_view left = bytes;
    while (!left.empty()) {
        const ssize_t n = ::write(fd, left.data(), left.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int saved = errno;
            ::close(fd);
            throw logbook::LogbookError("cannot write " + path + ": " + std::strerror(saved));
        }
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0) {
        throw logbook::LogbookError("cannot write " + path + ": " + std::strerror(errno));
    }
}

}  // namespace tb::logreport
