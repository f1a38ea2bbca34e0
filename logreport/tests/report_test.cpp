// SPDX-License-Identifier: GPL-3.0-or-later
// tripboard-log's logic: its command line, the choice of rows by kind and
// date, the aligned tables, the fuel calibration between full fills, wide
// numbers and the CSV's byte-order mark.
#include "report.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <sstream>

#include "texts.h"

namespace tb::logreport {
namespace {

using logbook::LogRow;

// The texts as the program gives them in English, plural forms and all.
class EnglishTexts : public ::testing::Environment {
  public:
    // The application object comes first because Qt installs a translation on it. A fatal failure
    // here makes GoogleTest skip the tests, so none of them runs with the wrong texts.
    void SetUp() override {
        app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        ASSERT_TRUE(InstallTranslation(QStringLiteral(TRIPBOARD_LOG_TRANSLATIONS)));
    }
    // Destroys the application while main is still running, instead of leaving it to the
    // environment's own destruction at exit.
    void TearDown() override { app_.reset(); }

  private:
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives. These
    // members stand before app_ so that they are destroyed after it; moving them below would break
    // that order. The name is an array because argv wants writable characters.
    int argc_ = 1;
    char name_[16] = "report_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};
// The pointer is there so that registration runs during static initialisation, before the tests
// start. GoogleTest owns the environment and deletes it.
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new EnglishTexts);

// Puts the program's name first, as in a real argv. The pointers refer to the callers' string
// literals, so they stay valid. No null pointer closes the vector, so the count passed along with
// it is the parser's only bound.
std::vector<const char*> Argv(std::initializer_list<const char*> args) {
    std::vector<const char*> v{"tripboard-log"};
    v.insert(v.end(), args);
    return v;
}

TEST(ReportOptions, ParsesKindsDatesAndFiles) {
    auto v = Argv({"--tanks", "--from", "2024-05-01", "--to", "2024-05-31", "--csv", "o.csv",
                   "--chart", "c.png", "--last", "3", "--store", "s.ini", "--logbook", "l.csv"});
    const Options o = ParseOptions(static_cast<int>(v.size()), v.data());
    EXPECT_EQ(o.kind, Kind::Tanks);
    EXPECT_EQ(o.from, "2024-05-01");
    EXPECT_EQ(o.to, "2024-05-31");
    EXPECT_EQ(o.csvPath, "o.csv");
    EXPECT_EQ(o.chartPath, "c.png");
    EXPECT_EQ(o.last, 3u);
    EXPECT_EQ(o.storePath, "s.ini");
    EXPECT_EQ(o.logbookPath, "l.csv");
    EXPECT_FALSE(o.csvPlain);

    // A leap day is a date; the CSV without its byte-order mark, either way.
    for (const auto& args : {Argv({"--from", "2024-02-29", "--csv-plain", "p.csv"}),
                             Argv({"--from", "2024-02-29", "--csv", "p.csv", "--csv-plain"})}) {
        const Options p = ParseOptions(static_cast<int>(args.size()), args.data());
        EXPECT_EQ(p.from, "2024-02-29");
        EXPECT_EQ(p.csvPath, "p.csv");
        EXPECT_TRUE(p.csvPlain);
    }
    auto h = Argv({"--html", "page.html"});
    EXPECT_EQ(ParseOptions(static_cast<int>(h.size()), h.data()).htmlPath, "page.html");
}

TEST(ReportOptions, RefusesABadCommandLineWithItsReason) {
    struct Case {
        // Each list is brace-initialised in place, so its backing array lives as long as cases
        // does. A Case kept beyond this test would refer to an array that is gone.
        std::initializer_list<const char*> args;
        const char* why;
    };
    // The reasons are compared whole, so a changed wording must be changed here too. Note that
    // '-1' is taken as the value of --last and refused as a number, not read as another option,
    // and that an empty value counts as a missing one.
    const Case cases[] = {
        {{"--days", "--months"}, "choose one of --days, --months, --tanks and --trips"},
        {{"--from"}, "--from needs a value"},
        {{"--from", "31.05.2024"},
         "--from wants a date as yyyy-mm-dd that exists, not '31.05.2024'"},
        {{"--to", "2024-13-01"}, "--to wants a date as yyyy-mm-dd that exists, not '2024-13-01'"},
        {{"--from", "2023-02-30"},
         "--from wants a date as yyyy-mm-dd that exists, not '2023-02-30'"},
        {{"--from", "2023-02-29"},
         "--from wants a date as yyyy-mm-dd that exists, not '2023-02-29'"},
        {{"--to", "2024-04-31"}, "--to wants a date as yyyy-mm-dd that exists, not '2024-04-31'"},
        {{"--to", "2024-06-00"}, "--to wants a date as yyyy-mm-dd that exists, not '2024-06-00'"},
        {{"--csv", ""}, "--csv needs a value"},
        {{"--csv-plain"}, "--csv-plain needs a value"},
        {{"--html"}, "--html needs a value"},
        {{"--from", "2024-06-02", "--to", "2024-06-01"},
         "--from 2024-06-02 is after --to 2024-06-01"},
        {{"--last", "-1"}, "--last wants a whole number, not '-1'"},
        {{"--weeks"}, "unknown option '--weeks'"},
    };
    for (const Case& c : cases) {
        auto v = Argv(c.args);
        try {
            ParseOptions(static_cast<int>(v.size()), v.data());
            // Reached when nothing was thrown. It records the failure without stopping, so the
            // remaining cases still run.
            ADD_FAILURE() << c.why << ": accepted";
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), c.why);
        }
    }
}

// The four figures get "0" and every other field not passed in stays empty; a test sets just what
// it is about.
LogRow Row(const char* event, const char* at, const char* period = "") {
    LogRow r;
    r.event = event;
    r.at = at;
    r.period = period;
    r.distance = r.fuel = r.engineTime = r.odometer = "0";
    return r;
}

// Wraps rows as Select and the tables take them, in the same order, with nothing but the row
// filled in.
std::vector<Entry> Entries(const std::vector<LogRow>& rows) {
    std::vector<Entry> out;
    for (const LogRow& r : rows) {
        out.push_back(Entry{r, 0, std::nullopt, false, {}});
    }
    return out;
}

TEST(ReportSelect, ChoosesRowsOfTheKindWithinTheDates) {
    const std::vector<LogRow> rows = {
        Row("day", "2024-05-31T00:00:01", "2024-05-30"),
        Row("day", "2024-06-01T00:00:02", "2024-05-31"),
        Row("month", "2024-06-01T00:00:02", "2024-05"),
        Row("month", "2024-07-01T00:00:02", "2024-06"),
        Row("refuel", "2024-05-31T12:00:00"),
        Row("trip", "2024-06-01T08:00:00"),
    };
    struct Case {
        Kind kind;
        const char* from;
        const char* to;
        // Indices into rows, in the order in which Select must return them.
        std::vector<std::size_t> chosen;
    };
    // Days go by their period, not by when they were logged: row 0 was closed on 2024-05-31 but is
    // for 2024-05-30, so from 2024-05-31 only row 1 is left. A month counts if any part of it is
    // in range, so 2024-06-15 onwards still takes 2024-06. Refuels and trips go by the date in
    // their time, both ends included, and an empty bound is open.
    const Case cases[] = {
        {Kind::Days, "", "", {0, 1}},          {Kind::Days, "2024-05-31", "", {1}},
        {Kind::Days, "", "2024-05-30", {0}},   {Kind::Months, "2024-05-31", "2024-05-31", {2}},
        {Kind::Months, "2024-06-15", "", {3}}, {Kind::Tanks, "2024-05-31", "2024-05-31", {4}},
        {Kind::Trips, "", "2024-05-31", {}},
    };
    const std::vector<Entry> entries = Entries(rows);
    for (const Case& c : cases) {
        std::vector<LogRow> expected;
        for (std::size_t i : c.chosen) {
            expected.push_back(rows[i]);
        }
        EXPECT_EQ(RowsOf(Select(entries, c.kind, c.from, c.to)), expected)
            << static_cast<int>(c.kind) << " " << c.from << ".." << c.to;
    }
}

TEST(ReportTable, AlignsTextLeftAndNumbersRight) {
    std::ostringstream out;
    // Widths count characters, not bytes: "Полный" is 6 characters but 12 bytes in UTF-8, and
    // counting bytes would push the second column out of line.
    PrintTable(out, Table{"T", {"name", "km"}, {{"TripA", "1.5"}, {"Полный", "123.25"}}});
    EXPECT_EQ(out.str(),
              "T\n"
              "name        km\n"
              "------  ------\n"
              "TripA      1.5\n"
              "Полный  123.25\n"
              "\n");
}

// entered is either the litres pumped, as text, or the word "full", which gives no litres.
LogRow Refuel(const char* at, const char* fuel, const char* entered, const char* levelAfter) {
    LogRow r = Row("refuel", at);
    r.fuel = fuel;
    r.entered = entered;
    r.levelBefore = "0";
    r.levelAfter = levelAfter;
    return r;
}

TEST(ReportCalibration, PairsFullFillsAndComparesPumpedWithCounted) {
    const std::vector<LogRow> refuels = {
        Refuel("2024-05-01T10:00:00", "5", "10", "20"),     // partial before any full fill
        Refuel("2024-05-02T10:00:00", "3", "full", "36"),   // opens
        Refuel("2024-05-05T10:00:00", "18", "20", "30"),    // partial: 18 counted, 20 pumped
        Refuel("2024-05-07T10:00:00", "9.5", "12", "36"),   // an entry that filled: closes
        Refuel("2024-05-09T10:00:00", "10", "10", "36"),    // closes again: 10 against 10
        Refuel("2024-05-12T10:00:00", "30", "full", "36"),  // no pump figure
    };
    // An interval runs from one full fill to the next. The fuel of its opening row belongs to the
    // time before, so the first pair counts 18 + 9.5 = 27.5 against 20 + 12 = 32 pumped. A closing
    // fill also opens the next interval. The last one ends in "full" without litres, so the pair
    // stays but has no pumped figure and no ratio.
    const auto pairs = Calibrate(refuels);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].from, "2024-05-02T10:00:00");
    EXPECT_EQ(pairs[0].to, "2024-05-07T10:00:00");
    EXPECT_DOUBLE_EQ(pairs[0].integrated, 27.5);
    EXPECT_EQ(pairs[0].pumped, 32.0);
    EXPECT_DOUBLE_EQ(*pairs[0].ratio, 32 / 27.5);
    EXPECT_EQ(pairs[1].ratio, 1.0);
    EXPECT_FALSE(pairs[2].pumped.has_value());
    EXPECT_FALSE(pairs[2].ratio.has_value());

    EXPECT_EQ(Median({3, 1, 2}), 2);
    // With an even count the median is the mean of the middle two, here 2 and 3. The input need
    // not be sorted.
    EXPECT_EQ(Median({4, 1, 2, 3}), 2.5);
    EXPECT_FALSE(Median({}).has_value());
    // The pair without a ratio is left out, hence 2 intervals. Their median is (1.1636 + 1) / 2 =
    // 1.0818. The shortfall is taken relative to the pumped fuel, 1 - 1/1.0818 = 7.6 %, not the
    // 8.2 % that the ratio itself might suggest.
    EXPECT_EQ(CalibrationVerdict(pairs),
              "Median ratio pumped/counted 1.082 over 2 intervals: the computed fuel reads 7.6 % "
              "low. To correct it, give tarmolink-obd --fuel-factor 1.082 (times the factor it has, "
              "if any).");
    EXPECT_EQ(CalibrationVerdict({}).rfind("No calibration yet", 0), 0u);
    // One interval checks the singular form too: 32 / 27.5 = 1.164, and 1 - 27.5/32 = 14.1 %.
    EXPECT_EQ(CalibrationVerdict({pairs[0]}),
              "Median ratio pumped/counted 1.164 over 1 interval: the computed fuel reads 14.1 % "
              "low. To correct it, give tarmolink-obd --fuel-factor 1.164 (times the factor it has, "
              "if any).");
}

// Figures too wide for a fixed buffer print whole: every digit of 1e308.
TEST(ReportNumbers, WideFiguresPrintWhole) {
    const std::string huge = "1" + std::string(308, '0');
    // Only the leading digits are compared, because the double nearest to 1e308 is not exactly
    // that power of ten and its later digits are not zeros.
    EXPECT_EQ(FixedText(1e308, 1).substr(0, 16), "1000000000000000");
    // 309 digits, then the point and one decimal. The next line adds a sign and has three
    // decimals.
    EXPECT_EQ(FixedText(1e308, 1).size(), 309u + 2);
    EXPECT_EQ(FixedText(-1.7976931348623157e308, 3).size(), 1u + 309 + 4);
    // 0.25 is exact in binary, so this is a true tie and must round away from zero; plain printf
    // formatting would commonly give 0.2.
    EXPECT_EQ(FixedText(0.25, 1), "0.3");
    // A negative figure that rounds to zero loses its sign.
    EXPECT_EQ(FixedText(-0.04, 1), "0.0");
    EXPECT_EQ(FixedText(12.3456, 3), "12.346");

    Calibration wide{"2024-05-01T10:00:00", "2024-05-09T10:00:00", 1e308, 1e308, 1.0};
    const Table t = CalibrationTable({wide});
    ASSERT_EQ(t.rows.size(), 1u);
    // Both figures are the same number, so the two columns differ only in their decimals: one
    // here, three in the next.
    EXPECT_EQ(t.rows[0][2], FixedText(1e308, 1));
    EXPECT_EQ(t.rows[0][3], FixedText(1e308, 3));
    EXPECT_EQ(t.rows[0][2].size(), 311u);
    std::vector<LogRow> rows = {Row("day", "2024-06-01T00:00:08+03:00", "2024-05-31")};
    // The logbook's figures are text, so this one is parsed first, exponent included, and then
    // printed with one decimal.
    rows[0].distance = "1E308";
    const std::vector<Entry> entries = Entries(rows);
    const Table days = TableOf(Kind::Days, All(entries));
    EXPECT_EQ(days.rows[0][1], FixedText(1e308, 1));
}

// The export: the logbook's header and rows, after a UTF-8 byte-order mark
// unless plain.
TEST(ReportCsv, ByteOrderMarkUnlessPlain) {
    LogRow r = Row("refuel", "2024-05-31T12:00:00+03:00");
    r.entered = "full";
    r.program = "трип";
    // Empty fields keep their commas, so the row still has all 13 columns.
    const std::string body = logbook::HeaderLine() + "\r\n" +
                             "refuel,2024-05-31T12:00:00+03:00,,,0,0,0,,0,,full,,трип\r\n";
    const std::vector<Entry> entries = Entries({r});
    EXPECT_EQ(CsvBytes(All(entries), false), "\xEF\xBB\xBF" + body);
    EXPECT_EQ(CsvBytes(All(entries), true), body);
    // The reader takes the export back, mark and all.
    EXPECT_EQ(logbook::ParseLogbook(CsvBytes(All(entries), false)).rows, std::vector<LogRow>{r});
}

}  // namespace
}  // namespace tb::logreport
