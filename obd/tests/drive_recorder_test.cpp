// SPDX-License-Identifier: GPL-3.0-or-later
// The drive record is the simulator's record stream: what tarmolink-sim
// --replay reads back is what the bridge recorded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "drive_recorder.h"
#include "exchange_log.h"
#include "limited_file.h"
#include "store_path.h"
#include "record_stream.h"
#include "temp_dir.h"

namespace tb::obd {
namespace {

TEST(DriveRecorder, WritesTheSimulatorsRecordStream) {
    test::TempDir dir;
    const std::string path = dir.file("drive.rec");
    std::string error;
    auto recorder = DriveRecorder::Open(path, &error);
    ASSERT_TRUE(recorder) << error;
    VehicleReadings r;
    r.speedKmh = 50;
    r.totals.distanceKm = 1.5;
    r.troubleCodes = std::vector<std::uint16_t>{0x0301};
    const auto standing = MapReadings(r, 0);
    r.speedKmh = 51;
    const auto moving = MapReadings(r, 0);
    // Sampled at these steady-clock seconds; the last one never back in time.
    const std::pair<double, const std::vector<OutRecord>*> passes[] = {
        {1000.125, &standing}, {1000.375, &moving}, {1000.2, &moving}};
    const std::int64_t times[] = {0, 250, 250};
    for (const auto& [seconds, records] : passes)
        recorder->Write(seconds, *records);
    recorder.reset();

    const auto stream = sim::ReadRecordStream(path);
    ASSERT_EQ(stream.size(), 3 * standing.size());
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const std::size_t pass = i / standing.size();
        const OutRecord& expected = (*passes[pass].second)[i % standing.size()];
        EXPECT_EQ(stream[i].timeMs, times[pass]) << i;
        EXPECT_EQ(stream[i].reading.id, std::uint32_t(expected.id)) << i;
        EXPECT_EQ(stream[i].reading.value, expected.value) << i;
        // Windows-1251 descriptors ("Пробег,км") come back through the UTF-8 text.
        EXPECT_EQ(stream[i].reading.descriptor, expected.descriptor) << i;
    }
}

TEST(DriveRecorder, UnwritableFileIsRefusedWithItsReason) {
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(DriveRecorder::Open(dir.file("no/such/folder/drive.rec"), &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// The exchange log and the drive record are opened as the dashboards open
// what they keep: whatever is planted at the name, or the dashboards' own
// files, is refused with the reason and left as it was; a FIFO never holds
// the bridge up.
TEST(BridgeFiles, WhatIsNotTheUsersOwnPlainFileIsRefusedAndLeftAlone) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const std::string store = DefaultStorePath();
    const std::string storeFolder = fs::path(store).parent_path();
    fs::create_directories(storeFolder);
    test::WriteWholeFile(store, "[TripTotal]\r\nTrip=5\r\n");
    test::WriteWholeFile(storeFolder + "/logbook.csv", "at,event\r\n");
    const std::string others = dir.file("others.log");
    test::WriteWholeFile(others, "kept\n");
    struct Case {
        const char* name;
        std::function<std::string()> make;  // the path to open
        const char* why;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"a FIFO",
         [&] {
             const std::string p = dir.file("fifo.log");
             ::mkfifo(p.c_str(), 0600);
             return p;
         },
         "not a regular file"},
        {"a device", [] { return std::string("/dev/full"); }, "not a regular file"},
        {"a file others may write",
         [&] {
             const std::string p = dir.file("open.log");
             test::WriteWholeFile(p, "kept\n");
             ::chmod(p.c_str(), 0666);
             return p;
         },
         "group or others may write"},
        {"the store", [&] { return store; }, "the dashboards' store"},
        {"a link to the store",
         [&] {
             const std::string p = dir.file("store-link.log");
             fs::create_symlink(store, p);
             return p;
         },
         "the dashboards' store"},
        {"the logbook", [&] { return storeFolder + "/logbook.csv"; }, "the dashboards' store"},
        {"a new file in the store's folder", [&] { return storeFolder + "/obd.log"; },
         "the dashboards' store"},
        {"another user's file",
         [&] {
             ::chown(others.c_str(), 64102, 64102);
             return others;
         },
         "belongs to another user", true},
        {"another user's link",
         [&] {
             const std::string p = dir.file("planted.log");
             const std::string mine = dir.file("mine.txt");
             test::WriteWholeFile(mine, "kept\n");
             fs::create_symlink(mine, p);
             ::lchown(p.c_str(), 64102, 64102);
             return p;
         },
         "symbolic link of another user", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;  // giving a file to another user needs root
        const std::string path = c.make();
        const bool plain = fs::is_regular_file(path);  // a FIFO is never read here either
        const auto before = plain ? test::ReadWholeFile(path) : std::nullopt;
        std::string error;
        EXPECT_FALSE(ExchangeLog::Open(path, &error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(DriveRecorder::Open(path, &error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        if (plain) {
            EXPECT_EQ(test::ReadWholeFile(path), before);
        }
    }
    EXPECT_FALSE(fs::exists(storeFolder + "/obd.log"));
    EXPECT_EQ(test::ReadWholeFile(store), "[TripTotal]\r\nTrip=5\r\n");
    // The user's own link to the user's own file is followed.
    const std::string target = dir.file("real.log");
    fs::create_symlink(target, dir.file("own-link.log"));
    std::string error;
    EXPECT_TRUE(ExchangeLog::Open(dir.file("own-link.log"), &error)) << error;
    EXPECT_TRUE(fs::is_regular_file(target));
}

// The limit counts what the file already holds, so it holds across runs.
TEST(BridgeFiles, TheLimitCountsTheFilesSizeAcrossRuns) {
    test::TempDir dir;
    const std::string path = dir.file("exchanges.log");
    test::WriteWholeFile(path, std::string(90, 'x'));
    ::chmod(path.c_str(), 0600);
    std::string error;
    {
        auto file = LimitedFile::Open(path, LimitedFile::Mode::kAppend, 100, &error);
        ASSERT_TRUE(file) << error;
        file->Write("0123456789\n", "# full\n");  // 90 + 11 passes 100
        EXPECT_TRUE(file->Full());
        file->Write("more\n", "# full\n");
    }
    EXPECT_EQ(test::ReadWholeFile(path), std::string(90, 'x') + "# full\n");
    auto again = LimitedFile::Open(path, LimitedFile::Mode::kAppend, 96, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_TRUE(again->Full()) << "a file at its limit stays full in the next run";
    again->Write("later\n", "# full\n");
    again.reset();
    EXPECT_EQ(test::ReadWholeFile(path), std::string(90, 'x') + "# full\n");
}

}  // namespace
}  // namespace tb::obd
