// SPDX-License-Identifier: GPL-3.0-or-later
// tripboard-log: the logbook and the store as tables, CSV, a chart and a
// page for the browser, on the command line, in the locale's language
// (Russian or English); no window is needed (a PNG chart is drawn offscreen).
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>

#include "chart.h"
#include "html.h"
#include "logbook_pending.h"
#include "output_file.h"
#include "report.h"
#include "texts.h"
#include "trip_store.h"

namespace {

using namespace tb;
using namespace tb::logreport;

// Runs the command line from start to exit status. main makes the Qt application and installs the
// translation; Run then parses the options, refuses outputs that would hit the inputs, reads the
// store and the logbook, prints the tables and last writes the requested files. As printing comes
// before writing, a failed write still leaves the report on the screen. Warnings go to stderr,
// which leaves stdout to the report and the help text.
void Warn(const std::string& message) {
    std::cerr << "tripboard-log: " << message << '\n';
}

// Keeps the order of v. The count is capped at the size, so asking for 5 of 3 gives all 3, and 0
// gives an empty vector.
template <class T>
std::vector<T> Last(const std::vector<T>& v, std::size_t n) {
    return std::vector<T>(v.end() - static_cast<std::ptrdiff_t>(std::min(n, v.size())), v.end());
}

// Only s is lowered, so tail must be given in lower case: "PLOT.SVG" ends with ".svg". The cast
// matters because tolower is undefined for negative char values, which UTF-8 bytes can be.
bool EndsWith(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) {
        return false;
    }
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) {
            return false;
        }
    }
    return true;
}

// The PNG chart needs fonts and a painter, so a GUI application (offscreen);
// everything else only the core one, which starts faster.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
    // Looks at the raw arguments because the application must exist before ParseOptions runs,
    // whose error texts are translated.
    bool png = false;
    for (int i = 1; i + 1 < argc; ++i) {
        png = png || (std::strcmp(argv[i], "--chart") == 0 && !EndsWith(argv[i + 1], ".svg"));
    }
    // Qt's own notices (a missing runtime folder and the like) are no
    // concern of the report's reader.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        // Debug, info and warning messages from Qt are dropped; critical and fatal ones still
        // reach stderr.
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::cerr << m.toStdString() << '\n';
        }
    });
    if (png) {
        // Has to be set before the QGuiApplication is constructed, which picks its platform plugin
        // there.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

// An open side is shown as an ellipsis, so --from 2024-05-01 alone reads "rows of 2024-05-01 to
// …".
std::string Range(const Options& o) {
    if (o.from.empty() && o.to.empty()) {
        return U8(Texts::tr("all rows"));
    }
    return U8(Texts::tr("rows of %1 to %2")
                  .arg(o.from.empty() ? QStringLiteral("…") : Q(o.from),
                       o.to.empty() ? QStringLiteral("…") : Q(o.to)));
}

int Run(int argc, char** argv) {
    Options o;
    try {
        o = ParseOptions(argc, argv);
    } catch (const UsageError& e) {
        Warn(e.what());
        std::cerr << U8(Texts::tr("Try 'tripboard-log --help'.")) << '\n';
        return 2;
    }
    // Tested after the whole line is parsed, so an unknown option beside --help still ends with
    // status 2.
    if (o.help) {
        std::cout << Usage();
        return 0;
    }
    const std::string store = o.storePath.empty() ? DefaultStorePath() : o.storePath;
    const std::string logPath =
        o.logbookPath.empty() ? logbook::LogbookPathFor(store) : o.logbookPath;
    const std::string pending = logbook::PendingPathFor(logPath);
    if (o.kind == Kind::Trips && !o.chartPath.empty()) {
        Warn(U8(Texts::tr("no chart for trip resets: choose --days, --months or --tanks")));
        return 2;
    }
    // An output never goes over the files the report is on, nor through a
    // link onto them.
    try {
        // Done before any input is read or table printed, so a refused output stops the run with
        // nothing on stdout. csvPath serves both --csv and --csv-plain.
        for (const std::string& out : {o.csvPath, o.chartPath, o.htmlPath}) {
            if (!out.empty()) {
                CheckOutputPath(out, {logPath, pending, pending + ".new", store});
            }
        }
    } catch (const OutputRefused& e) {
        Warn(e.what());
        return 2;
    }

    Table now;
    // With a kind chosen and no page wanted the store is not opened, so a store that cannot be
    // read does not stop --days.
    if (!o.kind || !o.htmlPath.empty()) {
        try {
            now = CurrentFigures(store);
        } catch (const logbook::LogbookError& e) {
            Warn(e.what());
            return 1;
        }
    }
    if (!o.kind) {
        PrintTable(std::cout, now);
    }
    logbook::Contents contents;
    std::error_code ec;
    // exists follows links and is false for a dangling one; the second test makes such a link
    // count as a logbook to be read, not as one that has not been started.
    const bool exists =
        std::filesystem::exists(logPath, ec) || std::filesystem::is_symlink(logPath, ec);
    if (exists) {
        try {
            contents = logbook::ReadLogbook(logPath);
        } catch (const logbook::LogbookError& e) {
            Warn(std::string(e.what()));
            return 1;
        }
    }
    // Bad lines are reported and left out, but they do not change the exit status.
    for (const auto& bad : contents.bad) {
        Warn(U8(
            Texts::tr("%1 line %2: %3; skipped").arg(Q(logPath)).arg(bad.number).arg(Q(bad.why))));
    }
    if (contents.tornTail) {
        Warn(U8(Texts::tr("%1: the last line was cut short (a write interrupted); skipped")
                    .arg(Q(logPath))));
    }
    // The rows are moved out of contents here. Later selections hold pointers into all, so it must
    // stay alive and unchanged until Run returns.
    const std::vector<Entry> all = Order(std::move(contents.rows), contents.lineOf,
                                         static_cast<std::int64_t>(std::time(nullptr)));

    std::vector<std::string> notices;
    if (all.empty()) {
        notices.push_back(
            exists ? U8(Texts::tr("No resets in the logbook %1 yet.").arg(Q(logPath)))
                   : U8(Texts::tr("No resets logged yet: tripboard and tripboard-ab start the "
                                  "logbook %1 at the first reset (a day or month closed, a "
                                  "refuel, a trip reset).")
                            .arg(Q(logPath))));
    }
    if (const std::size_t marked = Marked(all)) {
        notices.push_back(
            U8(Texts::tr("%n row(s) with a time that cannot be right: marked '!', "
                         "shown where they were logged.",
                         nullptr, static_cast<int>(marked))));
    }
    // Takes every refuel whatever --from, --to or --last say, since a cut range could lose the
    // full fill that opens or closes an interval.
    const auto pairs = Calibrate(RowsOf(Select(all, Kind::Tanks, "", "")));
    if (o.kind) {
        PrintTable(std::cout, TableOf(*o.kind, Select(all, *o.kind, o.from, o.to)));
        if (*o.kind == Kind::Tanks) {
            PrintTable(std::cout, CalibrationTable(pairs));
            std::cout << CalibrationVerdict(pairs) << '\n';
        }
    } else {
        for (Kind k : {Kind::Days, Kind::Months, Kind::Tanks}) {
            // The range is applied first and --last then trims what is left.
            Table t = TableOf(k, Last(Select(all, k, o.from, o.to), o.last));
            t.title = U8(Texts::tr("Last %1").arg(Q(t.title)));
            PrintTable(std::cout, t);
        }
        std::cout << CalibrationVerdict(pairs) << '\n';
    }
    for (const std::string& n : notices) {
        std::cout << n << '\n';
    }

    try {
        // The files are written in the order CSV, chart, page. A failure stops the later ones, but
        // those already written stay.
        if (!o.csvPath.empty()) {
            WriteOutputFile(o.csvPath, CsvBytes(o.kind ? Select(all, *o.kind, o.from, o.to)
                                                       : SelectAll(all, o.from, o.to),
                                                o.csvPlain));
        }
        if (!o.chartPath.empty()) {
            const Kind kind = o.kind.value_or(Kind::Days);
            const Picture pic = LayOut(BuildChart(kind, Select(all, kind, o.from, o.to)));
            // A name without .svg gives a PNG. MakeApplication makes the same test, and the two
            // must agree, or PngOf would run without a GUI application.
            WriteOutputFile(o.chartPath,
                            EndsWith(o.chartPath, ".svg") ? SvgOf(pic, false) : PngOf(pic));
        }
        if (!o.htmlPath.empty()) {
            Page page;
            page.language = LocaleLanguage();
            // The three values go in with one arg call, so a "%2" inside a file name is not taken
            // for a place to fill.
            page.subtitle = U8(Texts::tr("%1 and %2; %3").arg(Q(logPath), Q(store), Q(Range(o))));
            page.notices = notices;
            page.now = now;
            // The page shows all four kinds over the whole range; neither the chosen kind nor
            // --last narrows it.
            for (Kind k : {Kind::Days, Kind::Months, Kind::Tanks, Kind::Trips}) {
                page.tables.push_back(TableOf(k, Select(all, k, o.from, o.to)));
            }
            page.calibration = CalibrationTable(pairs);
            page.verdict = CalibrationVerdict(pairs);
            for (Kind k : {Kind::Days, Kind::Months, Kind::Tanks}) {
                const ChartData chart = BuildChart(k, Select(all, k, o.from, o.to));
                if (!chart.periods.empty()) {
                    page.charts.push_back(LayOut(chart));
                }
            }
            WriteOutputFile(o.htmlPath, HtmlOf(page));
        }
    } catch (const logbook::LogbookError& e) {
        Warn(e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Held until Run has returned, because drawing needs a living application. Qt keeps a
        // reference to argc and may remove options it knows, so Run gets the arguments as Qt left
        // them.
        const auto app = MakeApplication(argc, argv);
        InstallTranslation();
        return Run(argc, argv);
    } catch (const std::exception& e) {
        Warn(e.what());
        return 1;
    }
}
