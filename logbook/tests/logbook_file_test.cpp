// logbook.csv on real files: quoting, the header, durable appends that cut a
// torn last line away, readers that skip it and report bad lines, and the
// checks on the folder and the file.
#include "logbook_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "csv.h"
#include "temp_dir.h"

namespace tb::logbook {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

LogRow SampleRow(const std::string& distance = "42.125") {
    return LogRow{"day",        "2024-05-17T00:00:05",
                  "2024-05-16", "TripDay",
                  distance,     "3.333",
                  "2400",       "7.91",
                  "1234.5",     "",
                  "",           "",
                  "tripboard"};
}

std::string LineOf(const LogRow& row) {
    return CsvLine(row.Fields()) + "\r\n";
}

TEST(Csv, FieldsRoundTripThroughQuoting) {
    const std::vector<std::vector<std::string>> cases = {
        {"plain", "1.5", ""},
        {"a,b", "say \"hi\"", "two\r\nlines", "\""},
        {"", "", ""},
        {"Полный бак", "trailing "},
    };
    for (const auto& fields : cases) {
        const std::string line = CsvLine(fields);
        EXPECT_EQ(ParseCsvLine(line), fields) << line;
    }
    EXPECT_EQ(CsvLine({"a,b", "x\"y"}), "\"a,b\",\"x\"\"y\"");
    for (const char* bad : {"\"open", "a\"b", "\"x\"y"}) {
        EXPECT_FALSE(ParseCsvLine(bad).has_value()) << bad;
    }
}

TEST(LogbookFile, FirstAppendWritesTheHeaderAndKeepsTheFilePrivate) {
    test::TempDir dir;
    const std::string path = dir.file("logbook.csv");
    ::umask(022);
    AppendRows(path, {SampleRow()});
    AppendRows(path, {SampleRow("1")});
    EXPECT_EQ(Slurp(path), HeaderLine() + "\r\n" + CsvLine(SampleRow().Fields()) + "\r\n" +
                               CsvLine(SampleRow("1").Fields()) + "\r\n");
    EXPECT_EQ(HeaderLine(),
              "event,at,period,section,distance_km,fuel_l,engine_time,consumption_l_100km,"
              "odometer_km,level_before_l,entered_l,level_after_l,program");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ::chmod(path.c_str(), 0644);  // widened by hand: narrowed again
    AppendRows(path, {SampleRow()});
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const Contents c = ReadLogbook(path);
    EXPECT_EQ(c.rows.size(), 3u);
    EXPECT_TRUE(c.bad.empty());
    EXPECT_FALSE(c.tornTail);
    EXPECT_EQ(c.rows[1], SampleRow("1"));
}

TEST(LogbookFile, TornLastLineIsSkippedByReadersAndCutByTheNextAppend) {
    test::TempDir dir;
    const std::string path = dir.file("logbook.csv");
    const std::string whole = HeaderLine() + "\r\n" + CsvLine(SampleRow().Fields()) + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t rowsBefore;
    };
    const std::vector<Case> cases = {
        {"half a row", whole + "day,2024-05-18T00:00", 1},
        {"a row without its line end", whole + CsvLine(SampleRow("9").Fields()), 1},
        {"a row cut inside a quoted field", whole + "trip,\"2024", 1},
        {"half a header", "event,at,per", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(path, c.bytes);
        const Contents before = ParseLogbook(Slurp(path));
        EXPECT_TRUE(before.tornTail);
        EXPECT_EQ(before.rows.size(), c.rowsBefore);
        EXPECT_TRUE(before.bad.empty());
        AppendRows(path, {SampleRow("2")});
        const Contents after = ReadLogbook(path);
        EXPECT_FALSE(after.tornTail);
        EXPECT_TRUE(after.bad.empty());
        ASSERT_EQ(after.rows.size(), c.rowsBefore + 1);
        EXPECT_EQ(after.rows.back(), SampleRow("2"));
    }
}

TEST(LogbookFile, BadLinesAreReportedWithTheirNumbersAndSkipped) {
    const std::string text = HeaderLine() + "\r\n" + CsvLine(SampleRow().Fields()) + "\r\n" +
                             "day,too,few\r\n" + "\r\n" + CsvLine(SampleRow("abc").Fields()) +
                             "\r\n" + "a,\"b\r\n" + CsvLine(SampleRow("5").Fields()) + "\n";
    const Contents c = ParseLogbook(text);
    ASSERT_EQ(c.rows.size(), 2u);
    EXPECT_EQ(c.lineOf, (std::vector<std::size_t>{2, 7}));
    ASSERT_EQ(c.bad.size(), 3u);
    EXPECT_EQ(c.bad[0].number, 3u);
    EXPECT_EQ(c.bad[0].why, "3 fields, not 13");
    EXPECT_EQ(c.bad[1].number, 5u);
    EXPECT_EQ(c.bad[1].why, "distance_km is not a number: 'abc'");
    EXPECT_EQ(c.bad[2].number, 6u);
    EXPECT_THROW(ParseLogbook("name,value\r\n1,2\r\n"), LogbookError);
    EXPECT_THROW(ReadLogbook("/nonexistent/logbook.csv"), LogbookError);
}

TEST(LogbookFile, RefusesWhatIsNotItsOwnPlainFileInAPrivateFolder) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::function<std::string()> make;  // returns the logbook path
    };
    const std::vector<Case> cases = {
        {"a symbolic link",
         [&] {
             fs::create_directory(dir.file("link"));
             Put(dir.file("elsewhere.csv"), "");
             fs::create_symlink(dir.file("elsewhere.csv"), dir.file("link/logbook.csv"));
             return dir.file("link/logbook.csv");
         }},
        {"a FIFO",
         [&] {
             fs::create_directory(dir.file("fifo"));
             ::mkfifo(dir.file("fifo/logbook.csv").c_str(), 0600);
             return dir.file("fifo/logbook.csv");
         }},
        {"a directory",
         [&] {
             fs::create_directories(dir.file("dir/logbook.csv"));
             return dir.file("dir/logbook.csv");
         }},
        {"a folder others may write to",
         [&] {
             fs::create_directory(dir.file("open"));
             ::chmod(dir.file("open").c_str(), 0777);
             return dir.file("open/logbook.csv");
         }},
        {"a missing folder", [&] { return dir.file("missing/logbook.csv"); }},
    };
    for (const Case& c : cases) {
        const std::string path = c.make();
        try {
            AppendRows(path, {SampleRow()});
            ADD_FAILURE() << c.name << " was written";
        } catch (const LogbookError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Unable to write to " + path + ": ", 0), 0u)
                << e.what();
        }
    }
    EXPECT_EQ(Slurp(dir.file("elsewhere.csv")), "");
}

// Whatever figures a reset holds, the row it makes reads back as that row:
// a figure that would be written as no number ("INF", "NAN", or one whose 15
// digits round past the largest) is written empty.
TEST(LogbookRow, EveryRowTheWriterMakesTheReaderTakes) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double largest = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        ResetEvent event;
        const char* consumption;
    };
    const auto day = [](double trip, double fuel) {
        ResetEvent e;
        e.kind = ResetEvent::Kind::DayClosed;
        e.section = "TripDay";
        e.stamp = "16.05.2024";
        e.stamped = true;
        e.trip = trip;
        e.fuel = fuel;
        return e;
    };
    const auto refuel = [](double before, double entered, double after) {
        ResetEvent e;
        e.kind = ResetEvent::Kind::Refuel;
        e.section = "TripTank";
        e.trip = 10;
        e.fuel = 1;
        e.levelBefore = before;
        e.entered = entered;
        e.levelAfter = after;
        return e;
    };
    const std::vector<Case> cases = {
        {"a consumption beyond the largest number", day(1e-300, 1e300), ""},
        {"a negative one", day(1e-300, -1e300), ""},
        {"the largest distance", day(largest, 1), "0.00"},
        {"no number of fuel", day(1, nan), ""},
        {"infinite fuel", day(1, inf), ""},
        {"the smallest distance", day(4.9e-324, 0), "0.00"},
        {"refuel levels that are no numbers", refuel(-inf, nan, inf), "10.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogRow row = RowFromEvent(c.event, "tripboard");
        EXPECT_EQ(row.consumption, c.consumption);
        const Contents read = ParseLogbook(HeaderLine() + "\r\n" + LineOf(row));
        ASSERT_TRUE(read.bad.empty()) << read.bad[0].why;
        ASSERT_EQ(read.rows.size(), 1u);
        EXPECT_EQ(read.rows[0], row);
    }
}

TEST(LogbookRow, DatesAreIso8601) {
    EXPECT_EQ(IsoDateTime(45429LL * 86'400'000 + 5'000), "2024-05-17T00:00:05");
    EXPECT_EQ(IsoDateTime(2LL * 86'400'000 + 86'399'999), "1900-01-01T23:59:59");
    EXPECT_EQ(IsoDayFromStamp("16.05.2024"), "2024-05-16");
    EXPECT_EQ(IsoDayFromStamp("1.2.2024"), "2024-02-01");
    EXPECT_EQ(IsoDayFromStamp("garbled"), "garbled");
    EXPECT_EQ(IsoMonthFromStamp("05.2024"), "2024-05");
    EXPECT_EQ(IsoMonthFromStamp("5.2024"), "2024-05");
}

}  // namespace
}  // namespace tb::logbook
