// SPDX-License-Identifier: GPL-3.0-or-later
// tripboard-log's work without a window: its command line, the selection of
// logbook rows, the tables, the fuel calibration and the CSV export. Its
// texts go through Qt's translations (texts.h); only the PNG chart draws.
#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "logbook_file.h"
#include "timeline.h"

namespace tb::logreport {

enum class Kind { Days, Months, Tanks, Trips };

struct Options {
    std::string storePath;     // empty: the store both programs use
    std::string logbookPath;   // empty: beside the store
    std::optional<Kind> kind;  // nothing: the overview
    std::string from, to;      // yyyy-mm-dd, inclusive; empty: open
    std::size_t last = 5;      // rows of each kind in the overview
    std::string csvPath;
    bool csvPlain = false;  // no byte-order mark before the CSV
    std::string chartPath;  // .png, or .svg
    std::string htmlPath;
    bool help = false;
};

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws UsageError with a one-line reason.
Options ParseOptions(int argc, const char* const* argv);

std::string Usage();

// The rows of one kind within [from, to]: a day by the day closed, a month
// by any of its days, a refuel or a trip reset by the day it was made.
Selection Select(const std::vector<Entry>& rows, Kind kind, const std::string& from,
                 const std::string& to);
// The rows of every kind within [from, to], as Select takes each.
Selection SelectAll(const std::vector<Entry>& rows, const std::string& from, const std::string& to);

// A table printed with its columns aligned: text left, numbers right.
struct Table {
    std::string title;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};
void PrintTable(std::ostream& out, const Table& table);
// Which columns hold numbers only (or "-" and empty cells).
std::vector<bool> NumericColumns(const Table& table);

// The rows of a kind; with a last column of remarks on their times when any
// has one.
Table TableOf(Kind kind, const Selection& rows);
// "Days", "Months", "Tanks (figures since the refuel before)", "Trip resets".
std::string TitleOf(Kind kind);

// The eight sections, the tank level and the stamps as the store holds them
// now; a missing store reads as a fresh one. Throws logbook::LogbookError
// when it is not a plain file or cannot be read.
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
// "Median ratio pumped/counted 1.075 over 3 intervals: the computed fuel...".
std::string CalibrationVerdict(const std::vector<Calibration>& pairs);

// The CSV export: the rows in the logbook's own format, header first, after
// a UTF-8 byte-order mark unless plain (so that a spreadsheet that guesses
// the encoding reads the Cyrillic right).
std::string CsvBytes(const Selection& rows, bool plain);

// A value of a row's numeric column; 0 for an empty one.
double Number(const std::string& text);

// x with the given decimals, every digit of it ("%.1f" of 1e308 is 309
// digits long), halves rounded away from zero; "-" for no number.
std::string FixedText(double x, int decimals);

// A row's moment as shown: "yyyy-mm-dd hh:mm", with its offset when it has
// one ("2027-10-31 02:30+02:00").
std::string Moment(const std::string& at);

}  // namespace tb::logreport
