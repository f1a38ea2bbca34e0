// SPDX-License-Identifier: GPL-3.0-or-later
// The logbook's mark (logbook.sent), the logbook as the client reads it and
// the password file: made and checked like the logbook, and refused the way
// the store's files are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "client.h"
#include "csv.h"
#include "logbook_file.h"
#include "logbook_feed.h"
#include "sent_position.h"
#include "temp_dir.h"

namespace tb::publish {
namespace {

logbook::LogRow Row(const std::string& at) {
    return {"trip", at, "", "TripA", "1.5", "0.1", "60", "6.67", "100.5", "", "", "", "tripboard"};
}

class LogbookFolder : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string logbook = dir.file("logbook.csv");
    std::string sent = dir.file("logbook.sent");
};

TEST_F(LogbookFolder, AMarkIsKeptPerTargetAndReplacedWhole) {
    const SentFile home(logbook, "mqtt://home:1883/tripboard/car");
    const SentFile fleet(logbook, "mqtts://fleet:8883/cars/7");
    std::string why;
    EXPECT_EQ(home.Load(why), SentMark{});
    EXPECT_EQ(why, "");
    ASSERT_TRUE(home.Save({3, 0xabcdef0123456789ULL}, why)) << why;
    ASSERT_TRUE(fleet.Save({1, 42}, why)) << why;
    ASSERT_TRUE(home.Save({4, 7}, why)) << why;
    EXPECT_EQ(home.Load(why), (SentMark{4, 7}));
    EXPECT_EQ(fleet.Load(why), (SentMark{1, 42}));
    EXPECT_EQ(test::ReadWholeFile(sent).value_or(""),
              "tripboard logbook sent\n"
              "1 000000000000002a mqtts://fleet:8883/cars/7\n"
              "4 0000000000000007 mqtt://home:1883/tripboard/car\n");
    struct stat st {};
    ASSERT_EQ(::stat(sent.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(sent + ".new"));
}

TEST_F(LogbookFolder, RefusedMarks) {
    const SentFile file(logbook, "mqtt://home:1883/t");
    std::string why;
    const struct {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"a symbolic link",
         [&] { std::filesystem::create_symlink(dir.file("elsewhere"), sent); }},
        {"a folder", [&] { std::filesystem::create_directory(sent); }},
        {"a FIFO", [&] { ::mkfifo(sent.c_str(), 0600); }},
        {"not a mark file", [&] { test::WriteWholeFile(sent, "rows: 3\n"); }},
        {"a line without its end",
         [&] { test::WriteWholeFile(sent, "tripboard logbook sent\n3 07 mqtt://home:1883/t"); }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(sent);
        c.plant();
        EXPECT_FALSE(file.Load(why)) << c.name;
        EXPECT_NE(why, "") << c.name;
    }
    std::filesystem::remove_all(sent);
    ::chmod(dir.path().c_str(), 0770);
    EXPECT_FALSE(file.Load(why));
    EXPECT_NE(why.find("writable by group or others"), std::string::npos) << why;
    EXPECT_FALSE(file.Save({1, 1}, why));
    EXPECT_FALSE(std::filesystem::exists(sent));
    ::chmod(dir.path().c_str(), 0700);
}

TEST(SentMark, SendingStartsAfterTheRowAcknowledgedLast) {
    const std::vector<logbook::LogRow> rows = {Row("2024-06-01T10:00:00"), Row("2024-06-01T11:00:00"),
                                               Row("2024-06-01T12:00:00")};
    const auto mark = [&](std::size_t n) { return SentMark{n, RowDigest(rows[n - 1])}; };
    EXPECT_EQ(ResumeAt(rows, {}).next, 0u);
    EXPECT_EQ(ResumeAt(rows, mark(2)).next, 2u);
    EXPECT_EQ(ResumeAt(rows, mark(3)).next, 3u);
    // A row before it taken out by hand: the acknowledged row is found again.
    const std::vector<logbook::LogRow> edited = {rows[1], rows[2]};
    EXPECT_EQ(ResumeAt(edited, mark(2)).next, 1u);
    // Not there at all (another logbook): every row goes again.
    const Resume lost = ResumeAt({Row("2025-01-01T00:00:00")}, mark(3));
    EXPECT_FALSE(lost.found);
    EXPECT_EQ(lost.next, 0u);
}

TEST_F(LogbookFolder, OnlyRowsWithTheirLineEndAreRead) {
    LogbookFeed feed(logbook);
    std::string why;
    EXPECT_FALSE(feed.Refresh(why));
    EXPECT_EQ(why, "");
    logbook::AppendRows(logbook, {Row("2024-06-01T10:00:00")});
    EXPECT_TRUE(feed.Refresh(why)) << why;
    EXPECT_EQ(feed.Rows().size(), 1u);
    // A row half written: left for the next look.
    std::string bytes = test::ReadWholeFile(logbook).value();
    const std::string second = logbook::CsvLine(Row("2024-06-01T11:00:00").Fields());
    test::WriteWholeFile(logbook, bytes + second);
    ::chmod(logbook.c_str(), 0600);
    EXPECT_FALSE(feed.Refresh(why));
    EXPECT_EQ(feed.Rows().size(), 1u);
    test::WriteWholeFile(logbook, bytes + second + "\r\n");
    EXPECT_TRUE(feed.Refresh(why));
    EXPECT_EQ(feed.Rows().size(), 2u);
    EXPECT_EQ(feed.Rows()[1].at, "2024-06-01T11:00:00");
}

TEST_F(LogbookFolder, PasswordFiles) {
    const std::string path = dir.file("password");
    const struct {
        const char* name;
        const char* bytes;
        mode_t mode;
        const char* password;  // nullptr: refused
    } cases[] = {
        {"0600", "s3cret\n", 0600, "s3cret"},
        {"0400 with CR LF", "s3cret\r\nsecond line\r\n", 0400, "s3cret"},
        {"no line end", "s3cret", 0600, "s3cret"},
        {"read by the group", "s3cret\n", 0640, nullptr},
        {"read by others", "s3cret\n", 0604, nullptr},
        {"empty", "", 0600, nullptr},
        {"an empty first line", "\ns3cret\n", 0600, nullptr},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(path);
        test::WriteWholeFile(path, c.bytes);
        ::chmod(path.c_str(), c.mode);
        std::string why;
        const auto password = ReadPasswordFile(path, why);
        if (c.password) {
            ASSERT_TRUE(password) << c.name << ": " << why;
            EXPECT_EQ(*password, c.password) << c.name;
        } else {
            EXPECT_FALSE(password) << c.name;
            EXPECT_NE(why, "") << c.name;
            EXPECT_EQ(why.find("s3cret"), std::string::npos);
        }
    }
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string why;
    EXPECT_FALSE(ReadPasswordFile(path, why));  // opened without waiting for a writer
    EXPECT_EQ(why, "is not a regular file");
    EXPECT_FALSE(ReadPasswordFile(dir.file("missing"), why));
}

}  // namespace
}  // namespace tb::publish
