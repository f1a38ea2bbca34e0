// SPDX-License-Identifier: GPL-3.0-or-later
// tripboard-log as the driver runs it, on real files: the first state before
// any reset, the refusal to write over the driver's files, the export for
// spreadsheets, a logbook a spreadsheet re-saved, the texts in the locale's
// language, implausible times marked, charts of ten years of days, and the
// page for the browser rendered in headless Chromium.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli_support.h"
#include "logbook_file.h"
#include "temp_dir.h"

namespace tb::test {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A logbook beside a store in a folder of its own, and the report on them.
struct Rig {
    TempDir dir;
    std::string folder = dir.file("tb");
    std::string store = folder + "/rashod.ini";
    std::string logbook = folder + "/logbook.csv";
    Rig() {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
    }
    // The report with these arguments, in English unless env says otherwise.
    int Report(const std::string& args, std::string& out, const std::string& env = "") const {
        return RunCommand("env " + (env.empty() ? std::string("LC_ALL=C.UTF-8") : env) + " " +
                              Quoted(TRIPBOARD_LOG) + " --store " + Quoted(store) + " " + args +
                              " 2>&1",
                          out);
    }
};

const char* const kRows =
    "day,2024-05-30T00:00:04+03:00,2024-05-29,TripDay,120.5,8.125,5400,6.74,15000.5,,,,"
    "tripboard\r\n"
    "refuel,2024-05-30T09:10:00+03:00,,TripTank,310.25,24.5,9000,7.90,15050,4,full,36,"
    "tripboard\r\n"
    "refuel,2024-05-30T18:40:00+03:00,,TripTank,280,20.75,8000,7.41,15330,8,20,28,tripboard-ab\r\n"
    "day,2024-05-31T00:00:02+03:00,2024-05-30,TripDay,590.25,45.25,21000,7.67,15620.75,,,,"
    "tripboard\r\n"
    "trip,2024-05-31T08:00:00+03:00,,TripA,1200,90,40000,7.50,15700,,,,tripboard\r\n";

std::string Logbook(const std::string& rows = kRows) {
    return logbook::HeaderLine() + "\r\n" + rows;
}

TEST(ReportCli, BeforeTheFirstResetSaysSoAndEndsWell) {
    Rig rig;
    std::string out;
    for (const char* args : {"", "--days", "--tanks --csv ", "--months --html "}) {
        SCOPED_TRACE(args);
        std::string a = args;
        if (a.back() == ' ') {
            a += Quoted(rig.dir.file("out"));
        }
        EXPECT_EQ(rig.Report(a, out), 0) << out;
        EXPECT_TRUE(Has(out, "No resets logged yet: tripboard and tripboard-ab start the logbook " +
                                 rig.logbook + " at the first reset"))
            << out;
    }
    EXPECT_FALSE(fs::exists(rig.logbook));
    WriteWholeFile(rig.logbook, logbook::HeaderLine() + "\r\n");
    EXPECT_EQ(rig.Report("--days", out), 0) << out;
    EXPECT_TRUE(Has(out, "No resets in the logbook " + rig.logbook + " yet.")) << out;
}

// Every output option, aimed at the logbook, its pending rows, the store,
// or a link to any of them (also one whose target is not there yet), ends
// with status 2 before anything is written.
TEST(ReportCli, RefusesToWriteOverTheDriversFilesWithStatusTwo) {
    Rig rig;
    WriteWholeFile(rig.logbook, Logbook());
    WriteWholeFile(rig.store, "[TripDay]\r\nTrip=1\r\n");
    const std::string pending = rig.folder + "/logbook.pending";
    fs::create_symlink(rig.logbook, rig.dir.file("to-logbook.csv"));
    fs::create_symlink(pending, rig.dir.file("to-pending.csv"));
    fs::create_symlink(rig.store, rig.dir.file("to-store.png"));
    for (const char* option : {"--csv", "--csv-plain", "--chart", "--html"}) {
        for (const std::string& target :
             {rig.logbook, pending, rig.store, rig.dir.file("to-logbook.csv"),
              rig.dir.file("to-pending.csv"), rig.dir.file("to-store.png")}) {
            SCOPED_TRACE(std::string(option) + " " + target);
            std::string out;
            EXPECT_EQ(rig.Report(std::string(option) + " " + Quoted(target), out), 2) << out;
            EXPECT_TRUE(Has(out, "tripboard-log: will not write over " + target)) << out;
            EXPECT_EQ(ReadWholeFile(rig.logbook).value_or(""), Logbook());
            EXPECT_EQ(ReadWholeFile(rig.store).value_or(""), "[TripDay]\r\nTrip=1\r\n");
            EXPECT_FALSE(fs::exists(pending));
        }
    }
}

// The export opens right in a spreadsheet that guesses the encoding (the
// byte-order mark says UTF-8); --csv-plain leaves the mark out; both read
// back the same in Python's csv module, and as a logbook in the report.
TEST(ReportCli, ExportCarriesAByteOrderMarkUnlessPlain) {
    Rig rig;
    WriteWholeFile(rig.logbook, Logbook(std::string(kRows) +
                             "trip,2024-05-31T09:00:00+03:00,,TripB,1,0.1,60,10.00,15701,,,,"
                             "\"Трип, Б\"\r\n"));
    const std::string marked = rig.dir.file("marked.csv"), plain = rig.dir.file("plain.csv"),
                      plain2 = rig.dir.file("plain2.csv");
    std::string out;
    ASSERT_EQ(rig.Report("--csv " + Quoted(marked), out), 0) << out;
    ASSERT_EQ(rig.Report("--csv-plain " + Quoted(plain), out), 0) << out;
    ASSERT_EQ(rig.Report("--csv " + Quoted(plain2) + " --csv-plain", out), 0) << out;
    EXPECT_EQ(ReadWholeFile(marked).value_or(""), "\xEF\xBB\xBF" + ReadWholeFile(rig.logbook).value_or(""));
    EXPECT_EQ(ReadWholeFile(plain).value_or(""), ReadWholeFile(rig.logbook).value_or(""));
    EXPECT_EQ(ReadWholeFile(plain2).value_or(""), ReadWholeFile(rig.logbook).value_or(""));
    const auto python = [&](const std::string& path, const char* encoding) {
        std::string rows;
        EXPECT_EQ(RunCommand("python3 -c 'import csv, sys\n"
                             "for r in csv.DictReader(open(sys.argv[1], newline=\"\", "
                             "encoding=sys.argv[2])):\n"
                             "    print(r[\"event\"], r[\"at\"], r[\"distance_km\"], "
                             "r[\"program\"])\n' " +
                                 Quoted(path) + " " + encoding,
                             rows),
                  0);
        return rows;
    };
    const std::string rows = python(marked, "utf-8-sig");
    EXPECT_TRUE(Has(rows, "trip 2024-05-31T09:00:00+03:00 1 Трип, Б")) << rows;
    EXPECT_EQ(python(plain, "utf-8"), rows);
    std::string direct, exported;
    ASSERT_EQ(rig.Report("--trips", direct), 0);
    ASSERT_EQ(rig.Report("--trips --logbook " + Quoted(marked), exported), 0);
    EXPECT_EQ(exported, direct);
}

// A logbook a spreadsheet saved again: a byte-order mark, every field
// quoted, the header too.
TEST(ReportCli, TakesALogbookASpreadsheetSavedWithItsHeaderQuoted) {
    Rig rig;
    std::string quoted = "\xEF\xBB\xBF";
    for (std::string_view name : logbook::kColumns) {
        quoted += (name == "event" ? "\"" : ",\"") + std::string(name) + "\"";
    }
    quoted +=
        "\r\n\"day\",\"2024-05-30T00:00:04+03:00\",\"2024-05-29\",\"TripDay\",\"120.5\",\"8.125\","
        "\"5400\",\"6.74\",\"15000.5\",\"\",\"\",\"\",\"tripboard\"\r\n";
    WriteWholeFile(rig.logbook, quoted);
    std::string out;
    ASSERT_EQ(rig.Report("--days", out), 0) << out;
    EXPECT_TRUE(Has(out, "2024-05-29  120.5  8.1     6.74")) << out;
    EXPECT_FALSE(Has(out, "not a logbook header")) << out;
}

TEST(ReportCli, ImpossibleDatesAreABadCommandLine) {
    Rig rig;
    for (const char* date : {"2023-02-30", "2023-02-29", "2024-04-31", "2024-13-01"}) {
        std::string out;
        EXPECT_EQ(rig.Report(std::string("--from ") + date, out), 2) << date;
        EXPECT_TRUE(Has(out, std::string("not '") + date + "'")) << out;
    }
}

// The texts, the chart's titles and the page in the language of the locale
// (LC_ALL, then LC_MESSAGES, then LANG); English for any other.
TEST(ReportCli, SpeaksTheLanguageOfTheLocale) {
    Rig rig;
    WriteWholeFile(rig.logbook, Logbook());
    struct Case {
        const char* env;
        const char* text;
        const char* chart;
        const char* lang;
    };
    const Case cases[] = {
        {"-u LC_ALL -u LC_MESSAGES LANG=ru_RU.UTF-8", "Последние: Дни", "Расход по дням", "ru"},
        {"-u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8", "Last Days", "Consumption per day", "en"},
        {"-u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8", "Last Days", "Consumption per day", "en"},
        {"-u LC_ALL LANG=en_US.UTF-8 LC_MESSAGES=ru_RU.UTF-8", "Последние: Дни", "Расход по дням",
         "ru"},
        {"LANG=ru_RU.UTF-8 LC_ALL=C", "Last Days", "Consumption per day", "en"},
        {"-u LC_ALL -u LC_MESSAGES -u LANG", "Last Days", "Consumption per day", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        const std::string svg = rig.dir.file("c.svg"), page = rig.dir.file("p.html");
        std::string out;
        ASSERT_EQ(rig.Report("--chart " + Quoted(svg) + " --html " + Quoted(page), out, c.env), 0)
            << out;
        EXPECT_TRUE(Has(out, c.text)) << out;
        EXPECT_TRUE(Has(ReadWholeFile(svg).value_or(""), c.chart));
        EXPECT_TRUE(Has(ReadWholeFile(page).value_or(""), std::string("<html lang=\"") + c.lang + "\">"));
    }
    std::string out;
    EXPECT_EQ(rig.Report("--weeks", out, "-u LC_ALL LANG=ru_RU.UTF-8"), 2);
    EXPECT_TRUE(Has(out, "неизвестный параметр «--weeks»")) << out;
}

// Rows whose times cannot be right are listed where they were logged, each
// with its remark, and said once.
TEST(ReportCli, MarksTimesThatCannotBeRight) {
    Rig rig;
    WriteWholeFile(rig.logbook,
        Logbook(std::string(kRows) +
                "day,1970-01-01T00:00:12,2024-05-31,TripDay,3,0.2,60,6.67,15703,,,,tripboard\r\n"
                "day,2024-06-01T00:00:03+03:00,2024-05-31,TripDay,4,0.3,60,7.50,15707,,,,"
                "tripboard\r\n"));
    std::string out;
    ASSERT_EQ(rig.Report("--days", out), 0) << out;
    EXPECT_TRUE(Has(out,
                    "! the clock was not set (a start without its clock battery); this day "
                    "was closed 2 times"))
        << out;
    EXPECT_TRUE(Has(out,
                    "2 rows with a time that cannot be right: marked '!', shown where they "
                    "were logged."))
        << out;
}

bool IsPng(const std::string& bytes, unsigned width, unsigned height) {
    const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) << 24) |
               (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 3]));
    };
    return bytes.size() > 24 && bytes.substr(1, 3) == "PNG" && be32(16) == width &&
           be32(20) == height;
}

// Ten years of days, as the charts and the page draw them; kept with the
// build's artifacts.
std::string TenYearsOfDays() {
    std::string rows;
    std::int64_t day = *logbook::DaysFromCivil(2017, 1, 1);
    for (int i = 0; i < 3653; ++i, ++day) {
        const int km = 20 + i * 37 % 80;
        rows += "day," + logbook::IsoDay(day + 1) + "T00:00:05+03:00," + logbook::IsoDay(day) +
                ",TripDay," + std::to_string(km) + ",4.5,3600,7.00,1," + ",,,tripboard\r\n";
    }
    return Logbook(rows);
}

TEST(ReportCli, ChartsTenYearsOfDaysOneBarPerQuarter) {
    Rig rig;
    WriteWholeFile(rig.logbook, TenYearsOfDays());
    const std::string png = rig.dir.file("days.png"), svg = rig.dir.file("days.svg");
    std::string out;
    ASSERT_EQ(rig.Report("--days --chart " + Quoted(png), out), 0) << out;
    ASSERT_EQ(rig.Report("--days --chart " + Quoted(svg), out), 0) << out;
    EXPECT_TRUE(IsPng(ReadWholeFile(png).value_or(""), 1024, 600));
    const std::string picture = ReadWholeFile(svg).value_or("");
    EXPECT_TRUE(Has(picture, "Consumption per quarter, l/100 km"));
    EXPECT_TRUE(Has(picture, "3653 days, too many for a bar each"));
    EXPECT_TRUE(Has(picture, ">2017-Q1<"));
    EXPECT_TRUE(Has(picture, ">2026-Q4<"));
    fs::create_directories(TRIPBOARD_ARTIFACTS_DIR);
    fs::copy_file(png, std::string(TRIPBOARD_ARTIFACTS_DIR) + "/logbook-chart-ten-years.png",
                  fs::copy_options::overwrite_existing);
}

// Chromium from the PATH or TRIPBOARD_CHROMIUM; empty when there is none.
std::string FindChromium() {
    if (const char* set = std::getenv("TRIPBOARD_CHROMIUM"); set && *set) {
        return set;
    }
    std::string out;
    if (RunCommand("command -v chromium || command -v chromium-browser", out) != 0) {
        return "";
    }
    return out.substr(0, out.find('\n'));
}

// Chromium started headless as the machine allows (never fetching anything,
// its sandbox off only as root, which it needs), bounded in time.
std::string Chromium(const std::string& program, const std::string& profile) {
    return "timeout -k 10 120 " + Quoted(program) +
           " --headless --disable-gpu --disable-quic --no-first-run"
           " --disable-background-networking --disable-component-update --disable-sync"
           " --hide-scrollbars --user-data-dir=" +
           Quoted(profile) + (::geteuid() == 0 ? " --no-sandbox" : "");
}

// The page, whole in one file with nothing to fetch and no script, as
// headless Chromium renders it: wide, as on a phone and printed on A4.
TEST(ReportPage, OnePageWithNothingToFetchRenderedInHeadlessChromium) {
    Rig rig;
    WriteWholeFile(rig.logbook,
        Logbook(std::string(kRows) +
                "day,2024-06-01T00:00:09+03:00,2024-05-31,TripDay,1,0.1,60,10.00,15701,,,,"
                "\"<script>alert(1)</script>\"\r\n"
                "day,1970-01-01T00:00:12,2024-05-31,TripDay,3,0.2,60,6.67,15703,,,,tripboard\r\n"));
    WriteWholeFile(rig.store, "[TripDay]\r\nDate=31.05.2027\r\nTrip=12.5\r\nFuel=1\r\n");
    const std::string page = rig.dir.file("report.html");
    std::string out;
    ASSERT_EQ(rig.Report("--html " + Quoted(page), out, "-u LC_ALL LANG=ru_RU.UTF-8"), 0) << out;
    const std::string html = ReadWholeFile(page).value_or("");
    for (const char* part : {"<!DOCTYPE html>", "<meta name=\"viewport\"", "@media print",
                             "size: A4", "<svg", "Расход по дням", "Расход по бакам",
                             "Калибровка топлива", "TripTank", "&lt;script&gt;", "! "}) {
        EXPECT_TRUE(Has(html, part)) << part;
    }
    // Nothing to run and nothing to fetch: no script, no source, no link or
    // address other than the SVG namespace's name.
    for (const char* part : {"<script", "src=", "<link", "url(", "@import", "https:"}) {
        EXPECT_FALSE(Has(html, part)) << part;
    }
    std::string rest = html;
    for (std::size_t at; (at = rest.find("http://www.w3.org/2000/svg")) != std::string::npos;) {
        rest.erase(at, 26);
    }
    EXPECT_FALSE(Has(rest, "http")) << "an address in the page";

    const std::string chromium = FindChromium();
    if (chromium.empty()) {
        GTEST_SKIP() << "Chromium is not installed (Debian package chromium; scripts/setup.sh "
                        "installs it): the page was checked as text only, not rendered";
    }
    const std::string artifacts = TRIPBOARD_ARTIFACTS_DIR;
    fs::create_directories(artifacts);
    const std::string url = "file://" + page;
    struct View {
        const char* name;
        int width, height;
    };
    for (const View& v :
         {View{"report-page.png", 1024, 2400}, View{"report-page-phone.png", 390, 2400}}) {
        SCOPED_TRACE(v.name);
        TempDir profile;
        const std::string shot = rig.dir.file(v.name);
        ASSERT_EQ(RunCommand(Chromium(chromium, profile.path()) +
                                 " --window-size=" + std::to_string(v.width) + "," +
                                 std::to_string(v.height) + " --screenshot=" + Quoted(shot) + " " +
                                 Quoted(url) + " >/dev/null 2>&1",
                             out),
                  0);
        ASSERT_TRUE(
            IsPng(ReadWholeFile(shot).value_or(""), static_cast<unsigned>(v.width), static_cast<unsigned>(v.height)));
        fs::copy_file(shot, artifacts + "/" + v.name, fs::copy_options::overwrite_existing);
    }
    // What the browser made of it: the tables and the charts, the text
    // escaped as text.
    {
        TempDir profile;
        ASSERT_EQ(RunCommand(Chromium(chromium, profile.path()) + " --dump-dom " + Quoted(url) +
                                 " 2>/dev/null",
                             out),
                  0);
        EXPECT_TRUE(Has(out, "<svg")) << out.substr(0, 400);
        EXPECT_TRUE(Has(out, "Отчёт по журналу"));
        EXPECT_TRUE(Has(out, "&lt;script&gt;alert(1)&lt;/script&gt;"));
        EXPECT_FALSE(Has(out, "<script>"));
    }
    // Printed: A4 pages (595 × 842 points).
    {
        TempDir profile;
        const std::string pdf = rig.dir.file("report.pdf");
        ASSERT_EQ(RunCommand(Chromium(chromium, profile.path()) +
                                 " --no-pdf-header-footer --print-to-pdf=" + Quoted(pdf) + " " +
                                 Quoted(url) + " >/dev/null 2>&1",
                             out),
                  0);
        const std::string bytes = ReadWholeFile(pdf).value_or("");
        EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
        // A4 is 595.28 × 841.89 points; Chromium rounds to its own units.
        EXPECT_TRUE(Has(bytes, "/MediaBox [0 0 594.9") && Has(bytes, " 841.9")) << "not A4";
        fs::copy_file(pdf, artifacts + "/report-page.pdf", fs::copy_options::overwrite_existing);
    }
}

}  // namespace
}  // namespace tb::test
