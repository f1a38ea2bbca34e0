// SPDX-License-Identifier: GPL-3.0-or-later
// logbook.csv on real files: quoting, the header, every kind of line end,
// durable appends that cut a torn last line away and end a last row written
// without its line end, readers that skip a torn line and report bad lines,
// the lock another process holds, and the checks on the folder and the file.
#include "logbook_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "csv.h"
#include "fake_clock.h"
#include "lock_holder.h"
#include "temp_dir.h"
#include "time_zone.h"

namespace tb::logbook {
namespace {

namespace fs = std::filesystem;
using test::DateTimeMs;

// Binary mode keeps the "\r\n" ends visible to exact comparisons. A file that cannot be opened
// reads as an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
// are written before the next step reads them.
void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A valid day row, with the refuel columns empty. Tests vary the distance just to tell rows apart;
// the consumption is not recalculated to match.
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

// The header as a spreadsheet saves it: every name quoted.
std::string QuotedHeader() {
    std::string out;
    for (std::string_view name : kColumns) {
        out += (out.empty() ? "\"" : ",\"") + std::string(name) + "\"";
    }
    return out;
}

// A logbook of 800 rows (more than the bytes an append reads back from the
// end), every line ended by eol.
std::string LargeLogbook(const std::string& eol) {
    std::string out = HeaderLine() + eol;
    for (int i = 0; i < 800; ++i) {
        out += CsvLine(SampleRow(std::to_string(i)).Fields()) + eol;
    }
    return out;
}

TEST(Csv, FieldsRoundTripThroughQuoting) {
    // Covers separators, quotes and line breaks inside fields, a lone quote, all-empty fields, a
    // trailing space and non-ASCII text.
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
    // An unclosed quote, a quote inside an unquoted field, and text after a closing quote.
    for (const char* bad : {"\"open", "a\"b", "\"x\"y"}) {
        EXPECT_FALSE(ParseCsvLine(bad).has_value()) << bad;
    }
}

TEST(LogbookFile, FirstAppendWritesTheHeaderAndKeepsTheFilePrivate) {
    test::TempDir dir;
    // The umask set next would leave group and others their read permission, so the 0600 found
    // below has to come from AppendRows itself.
    const std::string path = dir.file("logbook.csv");
    ::umask(022);
    AppendRows(path, {SampleRow()});
    AppendRows(path, {SampleRow("1")});
    // Comparing the whole file shows that the second append adds a row but no second header.
    EXPECT_EQ(Slurp(path), HeaderLine() + "\r\n" + CsvLine(SampleRow().Fields()) + "\r\n" +
                               CsvLine(SampleRow("1").Fields()) + "\r\n");
    EXPECT_EQ(HeaderLine(),
              "event,at,period,section,distance_km,fuel_l,engine_time,consumption_l_100km,"
              "odometer_km,level_before_l,entered_l,level_after_l,program");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask 07777 also covers the set-user-ID, set-group-ID and sticky bits, so none of them
    // may be set either.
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
        std::string before;  // what is kept
        std::string torn;    // the last line, without its line end
        std::size_t rowsBefore;
    };
    const std::string crOnly = HeaderLine() + "\r" + CsvLine(SampleRow().Fields()) + "\r";
    const std::string row = CsvLine(SampleRow("9").Fields());
    const std::vector<Case> cases = {
        {"half a row", whole, "day,2024-05-18T00:00", 1},
        {"a row short of its last fields", whole, row.substr(0, row.rfind(",,,")), 1},
        {"a row cut inside a quoted field", whole, "trip,\"2024", 1},
        {"half a header", "", "event,at,per", 0},
        {"half a row after lines ended by CR alone", crOnly, "day,2024-05-18T00:00", 1},
        {"zero bytes a power cut left", whole, std::string(40, '\0'), 1},
        {"half a row after a large logbook", LargeLogbook("\r\n"), "day,2024-05-18", 800},
        {"half a row after a large logbook and a line ended by CR alone",
         LargeLogbook("\n") + CsvLine(SampleRow("9").Fields()) + "\r", "day,2024-05-18", 801},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(path, c.before + c.torn);
        const Contents before = ParseLogbook(Slurp(path));
        EXPECT_TRUE(before.tornTail);
        EXPECT_EQ(before.rows.size(), c.rowsBefore);
        EXPECT_TRUE(before.bad.empty());
        EXPECT_EQ(CompleteLength(path), c.before.size());
        AppendRows(path, {SampleRow("2")});
        // Only the torn line went: every byte before it is still there.
        EXPECT_EQ(Slurp(path),
                  (c.before.empty() ? HeaderLine() + "\r\n" : c.before) + LineOf(SampleRow("2")));
        const Contents after = ReadLogbook(path);
        EXPECT_FALSE(after.tornTail);
        EXPECT_TRUE(after.bad.empty());
        ASSERT_EQ(after.rows.size(), c.rowsBefore + 1);
        EXPECT_EQ(after.rows.back(), SampleRow("2"));
    }
}

// Lines ended by LF, CR LF or CR alone (an old spreadsheet's "Mac" CSV), with
// or without a last line end, small or past the bytes an append reads back:
// every row reads, and an append keeps every byte, ending a last row
// written without its line end first.
TEST(LogbookFile, EveryLineEndReadsAndAnAppendKeepsEveryRow) {
    test::TempDir dir;
    const std::string path = dir.file("logbook.csv");
    const std::vector<LogRow> three = {SampleRow("1"), SampleRow("2"), SampleRow("3")};
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t rows;
        bool ended;  // the last line has its line end
    };
    const auto joined = [&](const std::string& eol, bool last) {
        std::string out = HeaderLine();
        for (const LogRow& r : three) {
            out += eol + CsvLine(r.Fields());
        }
        return last ? out + eol : out;
    };
    const std::vector<Case> cases = {
        {"LF", joined("\n", true), 3, true},
        {"CR LF", joined("\r\n", true), 3, true},
        {"CR alone", joined("\r", true), 3, true},
        {"LF, no last line end", joined("\n", false), 3, false},
        {"CR LF, no last line end", joined("\r\n", false), 3, false},
        {"CR alone, no last line end", joined("\r", false), 3, false},
        {"mixed",
         HeaderLine() + "\r\n" + CsvLine(three[0].Fields()) + "\n" + CsvLine(three[1].Fields()) +
             "\r" + CsvLine(three[2].Fields()) + "\r\n",
         3, true},
        {"a byte-order mark and CR alone", "\xEF\xBB\xBF" + joined("\r", true), 3, true},
        {"a header a spreadsheet quoted, after a byte-order mark",
         "\xEF\xBB\xBF" + QuotedHeader() + joined("\r\n", true).substr(HeaderLine().size()), 3,
         true},
        {"a quoted header alone, no line end", QuotedHeader(), 0, false},
        {"the header alone, no line end", HeaderLine(), 0, false},
        {"large, CR alone", LargeLogbook("\r"), 800, true},
        {"large, CR alone, no last line end", LargeLogbook("\r") + CsvLine(SampleRow("9").Fields()),
         801, false},
        {"large, LF, no last line end", LargeLogbook("\n") + CsvLine(SampleRow("9").Fields()), 801,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(path, c.bytes);
        const Contents before = ReadLogbook(path);
        EXPECT_FALSE(before.tornTail);
        EXPECT_TRUE(before.bad.empty());
        ASSERT_EQ(before.rows.size(), c.rows);
        if (c.rows == 3) {
            EXPECT_EQ(before.rows, three);
            EXPECT_EQ(before.lineOf, (std::vector<std::size_t>{2, 3, 4}));
        }
        const std::string end = c.ended ? "" : "\r\n";
        EXPECT_EQ(CompleteLength(path), c.bytes.size() + end.size());

        AppendRows(path, {SampleRow("4")});
        EXPECT_EQ(Slurp(path), c.bytes + end + LineOf(SampleRow("4")));
        const Contents after = ReadLogbook(path);
        EXPECT_FALSE(after.tornTail);
        EXPECT_TRUE(after.bad.empty());
        std::vector<LogRow> expected = before.rows;
        expected.push_back(SampleRow("4"));
        EXPECT_EQ(after.rows, expected);
    }
}

// A quoted field may hold CR LF, LF or CR (a hand edit); such a row reads
// back whole, also as the last row without its line end, and the rows after
// a line whose quote is left open still read.
TEST(LogbookFile, QuotedLineEndsReadBack) {
    test::TempDir dir;
    const std::string path = dir.file("logbook.csv");
    LogRow twoLines = SampleRow("5");
    twoLines.period = "2024-05-16\r\nby hand";
    LogRow threeLines = SampleRow("6");
    threeLines.program = "trip\nboard\rab";
    AppendRows(path, {twoLines, SampleRow("1"), threeLines, SampleRow("2")});
    Contents c = ReadLogbook(path);
    EXPECT_TRUE(c.bad.empty());
    EXPECT_FALSE(c.tornTail);
    EXPECT_EQ(c.rows, (std::vector<LogRow>{twoLines, SampleRow("1"), threeLines, SampleRow("2")}));
    EXPECT_EQ(c.lineOf, (std::vector<std::size_t>{2, 4, 5, 8}));

    struct Case {
        const char* name;
        std::string before;
    };
    const std::vector<Case> unended = {
        {"small", HeaderLine() + "\r\n"},
        {"large", LargeLogbook("\r\n")},
    };
    for (const Case& u : unended) {
        SCOPED_TRACE(u.name);
        const std::string bytes = u.before + CsvLine(twoLines.Fields());
        Put(path, bytes);
        c = ReadLogbook(path);
        EXPECT_FALSE(c.tornTail);
        ASSERT_FALSE(c.rows.empty());
        EXPECT_EQ(c.rows.back(), twoLines);
        AppendRows(path, {SampleRow("7")});
        EXPECT_EQ(Slurp(path), bytes + "\r\n" + LineOf(SampleRow("7")));
    }

    const std::string open = HeaderLine() + "\r\n" + "day,\"left open\r\n" +
                             CsvLine(threeLines.Fields()) + "\r\n" +
                             CsvLine(SampleRow("3").Fields()) + "\r\n";
    c = ParseLogbook(open);
    EXPECT_EQ(c.rows, (std::vector<LogRow>{threeLines, SampleRow("3")}));
    ASSERT_EQ(c.bad.size(), 1u);
    EXPECT_EQ(c.bad[0].number, 2u);
}

// Another process holds the file's lock: the append gives up after its
// bounded wait, writes nothing, and goes through once the lock is free.
TEST(LogbookFile, AppendGivesUpOnALockAnotherProcessHolds) {
    test::TempDir dir;
    const std::string path = dir.file("logbook.csv");
    AppendRows(path, {SampleRow("1")});
    const std::string before = Slurp(path);
    test::LockHolder holder(path);
    ASSERT_TRUE(holder.held());
    for (const auto wait : {std::chrono::milliseconds(0), kLockWait}) {
        EXPECT_THROW(AppendRows(path, {SampleRow("2")}, wait), LogbookBusy);
    }
    EXPECT_EQ(Slurp(path), before);
    EXPECT_TRUE(holder.Release()) << "the append waited until the holder let go";
    AppendRows(path, {SampleRow("2")});
    EXPECT_EQ(Slurp(path), before + LineOf(SampleRow("2")));
}

TEST(LogbookFile, BadLinesAreReportedWithTheirNumbersAndSkipped) {
    // The lines are: 1 header, 2 good, 3 too few fields, 4 blank, 5 bad distance, 6 open quote, 7
    // good. The last ends in a bare "\n", which is accepted as well.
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
    // A wrong header rejects the whole text with an exception instead of listing bad lines.
    EXPECT_THROW(ParseLogbook("name,value\r\n1,2\r\n"), LogbookError);
    EXPECT_THROW(ReadLogbook("/nonexistent/logbook.csv"), LogbookError);
}

TEST(LogbookFile, RefusesWhatIsNotItsOwnPlainFileInAPrivateFolder) {
    test::TempDir dir;
    struct Case {
        const char* name;
        // Each case builds its own subfolder when called, so one obstacle cannot affect another.
        std::function<std::string()> make;  // returns the logbook path
    };
    const std::vector<Case> cases = {
        {"a symbolic link",
         [&] {
             fs::create_directory(dir.file("link"));
             // The link's target exists and is empty, so a write that followed the link would show
             // in the last check.
             Put(dir.file("elsewhere.csv"), "");
             fs::create_symlink(dir.file("elsewhere.csv"), dir.file("link/logbook.csv"));
             return dir.file("link/logbook.csv");
         }},
        {"a FIFO",
         [&] {
             // Opening a FIFO for writing normally blocks until a reader comes, so an append
             // without a guard could hang here instead of failing.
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
             // The mode is set in a separate step because the umask would strip the write bits
             // from a new folder.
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
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.name << " was written";
        } catch (const LogbookError& e) {
            // Finding the prefix at position 0 fixes the start of the message and leaves the
            // reason after it free.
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
    EXPECT_EQ(IsoDateTimeWithOffset(45429LL * 86'400'000 + 5'000, 3 * 3600),
              "2024-05-17T00:00:05+03:00");
    EXPECT_EQ(IsoDateTimeWithOffset(45429LL * 86'400'000, -(9 * 3600 + 30 * 60)),
              "2024-05-17T00:00:00-09:30");
    EXPECT_EQ(IsoDateTime(2LL * 86'400'000 + 86'399'999), "1900-01-01T23:59:59");
    EXPECT_EQ(IsoDayFromStamp("16.05.2024"), "2024-05-16");
    EXPECT_EQ(IsoDayFromStamp("1.2.2024"), "2024-02-01");
    EXPECT_EQ(IsoDayFromStamp("garbled"), "garbled");
    EXPECT_EQ(IsoMonthFromStamp("05.2024"), "2024-05");
    EXPECT_EQ(IsoMonthFromStamp("5.2024"), "2024-05");
}

// Seconds since 1970 of a UTC date and time.
std::int64_t UtcSeconds(int y, int mo, int d, int h, int mi, int s = 0) {
    return *DaysFromCivil(y, mo, d) * 86'400 + (h * 60 + mi) * 60 + s;
}

// Each row's `at` carries the offset in force at its moment: across both
// clock changes of a year in Berlin, in the hour repeated in autumn (told
// apart by the moment the row is made), the hour skipped in spring (only a
// clock set by hand names it), and west of UTC.
TEST(LogbookRow, TimesCarryTheirUtcOffset) {
    struct Case {
        const char* zone;
        std::int64_t local;  // the clock's local time
        std::int64_t made;   // seconds since 1970 when the row is made
        const char* at;
    };
    const Case cases[] = {
        {"Europe/Berlin", DateTimeMs({2027, 1, 15}, 12, 0), UtcSeconds(2027, 1, 15, 11, 0),
         "2027-01-15T12:00:00+01:00"},
        {"Europe/Berlin", DateTimeMs({2027, 3, 28}, 3, 0), UtcSeconds(2027, 3, 28, 1, 0),
         "2027-03-28T03:00:00+02:00"},
        {"Europe/Berlin", DateTimeMs({2027, 3, 28}, 1, 59, 59), UtcSeconds(2027, 3, 28, 0, 59, 59),
         "2027-03-28T01:59:59+01:00"},
        {"Europe/Berlin", DateTimeMs({2027, 3, 28}, 2, 30), UtcSeconds(2027, 3, 28, 1, 30),
         "2027-03-28T02:30:00+01:00"},  // skipped: the offset before the change
        {"Europe/Berlin", DateTimeMs({2027, 10, 31}, 2, 30), UtcSeconds(2027, 10, 31, 0, 30),
         "2027-10-31T02:30:00+02:00"},  // the first 02:30
        {"Europe/Berlin", DateTimeMs({2027, 10, 31}, 2, 30), UtcSeconds(2027, 10, 31, 1, 30),
         "2027-10-31T02:30:00+01:00"},  // the second 02:30
        {"America/New_York", DateTimeMs({2027, 7, 4}, 9, 15), UtcSeconds(2027, 7, 4, 13, 15),
         "2027-07-04T09:15:00-04:00"},
        {"Asia/Kolkata", DateTimeMs({2027, 7, 4}, 9, 15), UtcSeconds(2027, 7, 4, 3, 45),
         "2027-07-04T09:15:00+05:30"},
        {"UTC0", DateTimeMs({1970, 1, 1}, 0, 0, 12), UtcSeconds(1970, 1, 1, 0, 0, 12),
         "1970-01-01T00:00:12+00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.at);
        test::ScopedTimeZone zone(c.zone);
        const std::string at = IsoDateTimeWithOffset(c.local, UtcOffsetAt(c.local, c.made * 1000));
        EXPECT_EQ(at, c.at);
        const auto back = ParseAt(at);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->localMs, c.local);
        EXPECT_EQ(back->UnixSeconds(), c.made);
    }
    // A reset made now gets the offset now in force.
    test::ScopedTimeZone zone("Europe/Berlin");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::int64_t nowLocal =
        DateTimeMs({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, local.tm_hour,
                   local.tm_min, local.tm_sec);
    EXPECT_EQ(ParseAt(AtText(nowLocal))->UnixSeconds(), static_cast<std::int64_t>(now));
}

// The reader takes `at` with its offset, with Z, and without one as older
// rows have it; anything else, and dates or times that do not exist, it
// does not take as a time.
TEST(LogbookRow, AtReadsBothFormsAndOnlyRealTimes) {
    struct Case {
        const char* text;
        std::optional<int> offset;
        bool time;
    };
    const Case cases[] = {
        {"2024-05-17T00:00:05", std::nullopt, true},
        {"2024-05-17T00:00:05+03:00", 3 * 3600, true},
        {"2024-05-17T00:00:05-04:30", -(4 * 3600 + 30 * 60), true},
        {"2024-05-17T00:00:05Z", 0, true},
        {"2024-02-29T23:59:59", std::nullopt, true},
        {"2023-02-29T12:00:00", std::nullopt, false},
        {"2023-02-30T12:00:00+01:00", std::nullopt, false},
        {"2024-04-31T12:00:00", std::nullopt, false},
        {"2024-13-01T12:00:00", std::nullopt, false},
        {"2024-05-17T24:00:00", std::nullopt, false},
        {"2024-05-17T12:60:00", std::nullopt, false},
        {"2024-05-17 12:00:00", std::nullopt, false},
        {"2024-05-17T12:00:00+3", std::nullopt, false},
        {"2024-05-17T12:00:00+03:00 ", std::nullopt, false},
        {"17.05.2024 12:00", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto at = ParseAt(c.text);
        ASSERT_EQ(at.has_value(), c.time);
        if (at) {
            EXPECT_EQ(at->offsetSeconds, c.offset);
        }
    }
    EXPECT_EQ(ParseAt("2024-05-17T00:00:05+03:00")->UnixSeconds(),
              UtcSeconds(2024, 5, 16, 21, 0, 5));
    EXPECT_FALSE(ParseIsoDay("2023-02-30").has_value());
    EXPECT_EQ(ParseIsoDay("1970-01-02"), 1);

    // An older row in the repeated hour is read as the first instant not
    // before the one given (the row above it), so such rows keep their order.
    test::ScopedTimeZone zone("Europe/Berlin");
    const std::int64_t first = UtcSeconds(2027, 10, 31, 0, 30), second = first + 3600;
    EXPECT_EQ(UnixSecondsOfLocal(DateTimeMs({2027, 10, 31}, 2, 30), 0), first);
    EXPECT_EQ(UnixSecondsOfLocal(DateTimeMs({2027, 10, 31}, 2, 30), first + 60), second);
    EXPECT_EQ(UnixSecondsOfLocal(DateTimeMs({2027, 6, 1}, 12, 0), 0), UtcSeconds(2027, 6, 1, 10, 0));
}

}  // namespace
}  // namespace tb::logbook
