// tripboard-log: the logbook and the store as tables, CSV and a chart, on
// the command line; no window is needed (the chart is drawn offscreen).
#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "chart.h"
#include "report.h"
#include "trip_store.h"

namespace {

using namespace tb;
using namespace tb::logreport;

void Warn(const std::string& message) {
    std::cerr << "tripboard-log: " << message << '\n';
}

std::vector<logbook::LogRow> Chosen(const Options& o, const std::vector<logbook::LogRow>& all) {
    if (o.kind) {
        return Select(all, *o.kind, o.from, o.to);
    }
    std::vector<logbook::LogRow> out;
    for (const auto& r : all) {
        const std::string day = r.event == "day"     ? r.period
                                : r.event == "month" ? r.period + "-01"
                                                     : r.at.substr(0, 10);
        const std::string last = r.event == "month" ? r.period + "-31" : day;
        if ((o.from.empty() || last >= o.from) && (o.to.empty() || day <= o.to)) {
            out.push_back(r);
        }
    }
    return out;
}

template <class T>
std::vector<T> Last(const std::vector<T>& v, std::size_t n) {
    return std::vector<T>(v.end() - static_cast<std::ptrdiff_t>(std::min(n, v.size())), v.end());
}

int Run(int argc, char** argv) {
    Options o;
    try {
        o = ParseOptions(argc, argv);
    } catch (const UsageError& e) {
        Warn(e.what());
        std::cerr << "Try 'tripboard-log --help'.\n";
        return 2;
    }
    if (o.help) {
        std::cout << kUsage;
        return 0;
    }
    const std::string store = o.storePath.empty() ? DefaultStorePath() : o.storePath;
    const std::string logPath =
        o.logbookPath.empty() ? logbook::LogbookPathFor(store) : o.logbookPath;

    std::error_code ec;
    // An export never overwrites the files it reports on.
    for (const std::string& out : {o.csvPath, o.chartPath}) {
        for (const std::string& kept : {logPath, store}) {
            if (!out.empty() && std::filesystem::equivalent(out, kept, ec)) {
                Warn("will not write over " + kept);
                return 1;
            }
        }
    }
    if (!o.kind) {
        PrintTable(std::cout, CurrentFigures(store));
    }
    if (!std::filesystem::exists(logPath, ec)) {
        Warn("no logbook at " + logPath +
             " (tripboard and tripboard-ab start it at their first reset)");
        return 1;
    }
    logbook::Contents contents;
    try {
        contents = logbook::ReadLogbook(logPath);
    } catch (const logbook::LogbookError& e) {
        Warn(std::string(e.what()));
        return 1;
    }
    for (const auto& bad : contents.bad) {
        Warn(logPath + " line " + std::to_string(bad.number) + ": " + bad.why + "; skipped");
    }
    if (contents.tornTail) {
        Warn(logPath + ": the last line was cut short (a write interrupted); skipped");
    }
    const auto& all = contents.rows;

    if (o.kind) {
        const auto rows = Select(all, *o.kind, o.from, o.to);
        PrintTable(std::cout, TableOf(*o.kind, rows));
        if (*o.kind == Kind::Tanks) {
            const auto pairs = Calibrate(Select(all, Kind::Tanks, "", ""));
            PrintTable(std::cout, CalibrationTable(pairs));
            std::cout << CalibrationVerdict(pairs) << '\n';
        }
    } else {
        for (Kind k : {Kind::Days, Kind::Months, Kind::Tanks}) {
            Table t = TableOf(k, Last(Select(all, k, o.from, o.to), o.last));
            t.title = "Last " + t.title;
            PrintTable(std::cout, t);
        }
        const auto pairs = Calibrate(Select(all, Kind::Tanks, "", ""));
        std::cout << CalibrationVerdict(pairs) << '\n';
    }

    try {
        if (!o.csvPath.empty()) {
            ExportCsv(o.csvPath, Chosen(o, all));
        }
        if (!o.chartPath.empty()) {
            const Kind kind = o.kind.value_or(Kind::Days);
            if (kind == Kind::Trips) {
                Warn("no chart for trip resets: choose --days, --months or --tanks");
                return 2;
            }
            // Drawn offscreen: the report needs no display.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            // Qt's own notices (a missing runtime folder and the like) are
            // no concern of the report's reader.
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
                if (type == QtCriticalMsg || type == QtFatalMsg) {
                    std::cerr << m.toStdString() << '\n';
                }
            });
            int qtArgc = 1;
            QApplication app(qtArgc, argv);
            DrawChart(o.chartPath, kind, Select(all, kind, o.from, o.to));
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
        return Run(argc, argv);
    } catch (const std::exception& e) {
        Warn(e.what());
        return 1;
    }
}
