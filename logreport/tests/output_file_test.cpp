// SPDX-License-Identifier: GPL-3.0-or-later
// The report's outputs on real files: never the logbook, its pending rows or
// the store, under any name or through any link; a link standing at the
// output path is replaced, never written through.
#include "output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli_support.h"
#include "logbook_file.h"
#include "temp_dir.h"

namespace tb::logreport {
namespace {

namespace fs = std::filesystem;
using test::WriteWholeFile;
using test::ReadWholeFile;

TEST(ReportOutput, RefusesTheDriversFilesUnderAnyNameAndThroughAnyLink) {
    test::TempDir dir;
    const std::string store = dir.file("tb/rashod.ini"), log = dir.file("tb/logbook.csv"),
                      pending = dir.file("tb/logbook.pending");
    fs::create_directories(dir.file("tb"));
    fs::create_directories(dir.file("out"));
    WriteWholeFile(store, "[TripDay]\r\n");
    WriteWholeFile(log, "header\r\n");
    fs::create_symlink(log, dir.file("out/link-to-logbook.csv"));
    // A relative target is resolved from the link's own folder, so from out/ this leads to
    // tb/logbook.pending. With no file at the end of it, the check must follow the link by name
    // alone.
    fs::create_symlink("../tb/logbook.pending", dir.file("out/link-to-pending.csv"));  // none yet
    fs::create_symlink(dir.file("out/link-to-logbook.csv"), dir.file("out/link-to-link.csv"));
    fs::create_symlink(dir.file("tb"), dir.file("out/folder"));
    // A hard link is a second name for the same file and holds no path back to it. Resolving links
    // and comparing paths would miss it; only the file's identity gives it away.
    fs::create_hard_link(store, dir.file("out/hard-store.ini"));
    const std::vector<std::string> kept = {log, pending, pending + ".new", store};
    struct Case {
        std::string out;
        bool refused;
    };
    // The accepted cases mark the limits: being in the drivers' folder is not enough to be
    // refused, nor is a name that merely begins with logbook.csv.
    const Case cases[] = {
        {log, true},
        {dir.file("tb/../tb/./logbook.csv"), true},
        {pending, true},
        {pending + ".new", true},
        {store, true},
        {dir.file("out/link-to-logbook.csv"), true},
        {dir.file("out/link-to-pending.csv"), true},
        {dir.file("out/link-to-link.csv"), true},
        {dir.file("out/folder/rashod.ini"), true},
        {dir.file("out/hard-store.ini"), true},
        {dir.file("out/report.csv"), false},
        {dir.file("out/folder/report.html"), false},
        {dir.file("tb/logbook.csv.bak"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        bool refused = false;
        try {
            // The message has to quote the path as it was given, even when a link led to the kept
            // file. An exception of another type would leave the loop and fail the test.
            CheckOutputPath(c.out, kept);
        } catch (const OutputRefused& e) {
            refused = true;
            EXPECT_NE(std::string(e.what()).find("will not write over " + c.out),
                      std::string::npos);
        }
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(ReportOutput, WritesWholeAndReplacesALinkInsteadOfWritingThroughIt) {
    test::TempDir dir;
    const std::string victim = dir.file("victim.txt"), out = dir.file("out.csv");
    WriteWholeFile(victim, "keep me");
    fs::create_symlink(victim, out);
    WriteOutputFile(out, "a,b\r\n");
    EXPECT_EQ(ReadWholeFile(victim).value_or(""), "keep me");
    EXPECT_FALSE(fs::is_symlink(out));
    EXPECT_EQ(ReadWholeFile(out).value_or(""), "a,b\r\n");
    // The mask leaves the read, write and execute bits, which must come to exactly 0600: nothing
    // for group or others.
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    WriteOutputFile(out, "again");
    EXPECT_EQ(ReadWholeFile(out).value_or(""), "again");
    // Nothing is left beside it, and a folder that is not there is an error.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) {
        ++files;
    }
    // The two are victim.txt and out.csv; a temporary file left by either write would make it
    // three.
    EXPECT_EQ(files, 2u);
    // The writer must not create the folder itself, and the error has to be this type.
    EXPECT_THROW(WriteOutputFile(dir.file("none/out.csv"), "x"), logbook::LogbookError);
}

}  // namespace
}  // namespace tb::logreport
