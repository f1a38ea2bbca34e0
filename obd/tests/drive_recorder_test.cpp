// SPDX-License-Identifier: GPL-3.0-or-later
// The drive record is the simulator's record stream: what tarmolink-sim
// --replay reads back is what the bridge recorded.
#include <gtest/gtest.h>

#include "drive_recorder.h"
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

}  // namespace
}  // namespace tb::obd
