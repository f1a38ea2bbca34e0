// tripboard-log's work without a window: its command line, the selection of
// logbook rows, the tables, the fuel calibration and the CSV export. Qt is
// only in the chart.
#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "logbook_file.h"

namespace tb::logreport {

enum class Kind { Days, Months, Tanks, Trips };

struct Options {
    std::string storePath;     // empty: the store both programs use
    std::string logbookPath;   // empty: beside the store
    std::optional<Kind> kind;  // nothing: the overview
    std::string from, to;      // yyyy-mm-dd, inclusive; empty: open
    std::size_t last = 5;      // rows of each kind in the overview
    std::string csvPath;
    std::string chartPath;
    bool help = false;
};

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws UsageError with a one-line reason.
Options ParseOptions(int argc, const char* const* argv);

extern const char* const kUsage;

// The rows of one kind within [from, to]: a day by the day closed, a month
// by any of its days, a refuel or a trip reset by the day it was made.
std::vector<logbook::LogRow> Select(const std::vector<logbook::LogRow>& rows, Kind kind,
                                    const std::string& from, const std::string& to);

// A table printed with its columns aligned: text left, numbers right.
struct Table {
    std::string title;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};
void PrintTable(std::ostream& out, const Table& table);

Table TableOf(Kind kind, const std::vector<logbook::LogRow>& rows);

// The eight sections, the tank level and the stamps as the store holds them
// now; a missing store reads as a fresh one.
Table CurrentFigures(const std::string& storePath);

// One interval between two full fills ("Полный бак", or a refuel that left
// the tank at its capacity): the litres pumped (the entries from the refuel
// after the first fill to the second, when all are known) against the fuel
// the dashboard counted over the same refuels.
struct Calibration {
    std::string from, to;  // the two fills' moments
    double integrated = 0;
    std::optional<double> pumped;  // unknown when a refuel of it was "Полный бак"
    std::optional<double> ratio;   // pumped / integrated
};
std::vector<Calibration> Calibrate(const std::vector<logbook::LogRow>& refuels);
std::optional<double> Median(std::vector<double> values);
Table CalibrationTable(const std::vector<Calibration>& pairs);
// "The computed fuel reads 7.0 % low over 3 intervals (median ratio 1.075)...".
std::string CalibrationVerdict(const std::vector<Calibration>& pairs);

// The rows in the logbook's own format, header first; throws
// logbook::LogbookError when the file cannot be written.
void ExportCsv(const std::string& path, const std::vector<logbook::LogRow>& rows);

// A value of a row's numeric column; 0 for an empty one.
double Number(const std::string& text);

}  // namespace tb::logreport
