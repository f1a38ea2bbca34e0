// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>

#include "cp1251.h"
#include "parameter_record.h"
#include "readings_map.h"

namespace tb::obd {
namespace {

// Indexes the records for lookup by id. The order of sending is lost here, so a test about order
// must use the vector itself; of two records with one id, emplace keeps the first.
std::map<std::int32_t, OutRecord> ById(const std::vector<OutRecord>& records) {
    std::map<std::int32_t, OutRecord> out;
    for (const auto& r : records)
        out.emplace(r.id, r);
    return out;
}

// A full set of readings, with values picked to show how each text is rounded or cut. The totals
// are filled by position, so reordering the fields of that struct would change their meaning here.
VehicleReadings Moving() {
    VehicleReadings r;
    r.speedKmh = 63.0;
    r.rpm = 2150.75;
    r.loadPercent = 128 * 100.0 / 255;
    r.coolantC = -7;
    r.voltage = 14.123;
    r.fuelRateLph = 5.04;
    r.totals = {12.3456, 754.9, 1.23449, 0.1};
    r.troubleCodes = std::vector<std::uint16_t>{0x0133, 0x4123};
    return r;
}

// Most values are rounded: 2150.75 becomes 2151 and 12.3456 becomes 12.346. Engine time is cut to
// whole seconds instead, 754.9 giving 754. Record 131 is derived: 5.04 l/h at 63 km/h is
// 5.04/63*100 = 8.0 l/100km. Index 1 picks the second trouble code, followed by the count of
// codes.
TEST(ReadingsMap, ValueTextsAsTheDashboardReadsThem) {
    const auto records = ById(MapReadings(Moving(), 1));
    const std::map<std::int32_t, std::string> expected = {
        {1, "63"},    {2, "-7"},       {11, "2151"},    {82, "50"},    {80, "14.1"},
        {86, "5.04"}, {131, "8.0"},    {134, "12.346"}, {84, "1.234"}, {85, "0.100"},
        {89, "2"},    {90, "4123 02"}, {87, "754"},
    };
    for (const auto& [id, value] : expected) {
        ASSERT_TRUE(records.count(id)) << id;
        EXPECT_EQ(records.at(id).value, value) << id;
    }
    // The sizes must match as well, so a record with an id outside the table fails the test.
    EXPECT_EQ(records.size(), expected.size());
}

// Checked on the unsorted vector, since ById would order the records by id. A new record has to be
// added ahead of 87, or the dashboard would see the engine time change before it has the rest of
// the pass.
TEST(ReadingsMap, EngineTimeGoesLastSoTheTripCycleSeesThisPass) {
    const auto records = MapReadings(Moving(), 0);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().id, 87);
}

// Starts from readings with nothing filled in: measured values that are absent give no record,
// while the fuel rate and the consumption derived from it fall back to zero.
TEST(ReadingsMap, UnknownValuesAreNotSentButFuelAndShortTermAlwaysAre) {
    VehicleReadings nothing;
    const auto records = ById(MapReadings(nothing, 0));
    for (std::int32_t id : {1, 2, 11, 82, 80})
        EXPECT_FALSE(records.count(id)) << id;
    for (std::int32_t id : {81, 83, 88, 129, 132, 137})
        EXPECT_FALSE(records.count(id)) << id;
    EXPECT_EQ(records.at(86).value, "0.00");
    EXPECT_EQ(records.at(131).value, "0.0");  // no speed: no division
    // Trouble codes not read yet: no count (a 0 then 2 would be a new code).
    EXPECT_FALSE(records.count(89));
    EXPECT_FALSE(records.count(90));
    // Makes the optional hold an empty list, which differs from holding none: the count is now
    // known to be 0, and the code record gets its all-zero text.
    nothing.troubleCodes.emplace();  // read: none stored
    const auto read = ById(MapReadings(nothing, 0));
    EXPECT_EQ(read.at(89).value, "0");
    EXPECT_EQ(read.at(90).value, "0000 00");
}

// Two codes are stored, so the valid indexes are 0 and 1: -3 is raised to 0 and 7 lowered to 1.
// The count after the code stays 02 whichever is selected.
TEST(ReadingsMap, SelectedTroubleCodeIsClampedToTheList) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {-3, "0133 02"}, {0, "0133 02"}, {1, "4123 02"}, {7, "4123 02"}};
    for (const auto& [index, text] : cases)
        EXPECT_EQ(ById(MapReadings(Moving(), index)).at(90).value, text) << index;
}

// Sends each descriptor through the record encoder and back, so it covers the layout on the wire
// as well as the text. Descriptors are held in CP1251, one byte a letter, and are converted to
// UTF-8 to compare with the literals here.
TEST(ReadingsMap, DescriptorsSplitIntoRussianNameAndUnitAtByte30) {
    const auto records = ById(MapReadings(Moving(), 0));
    const std::map<std::int32_t, const char*> expected = {
        {84, "Расход топлива,л"}, {85, "Расход на стоянке,л"},        {89, "Ошибки,шт"},
        {90, "Код ошибки,OBD"},   {131, "Мгновенный расход,л/100км"}, {134, "Пробег,км"}};
    for (const auto& [id, text] : expected) {
        const OutRecord& r = records.at(id);
        const auto data = EncodeParameterRecord(r.value, r.descriptor);
        const ParameterRecord back =
            DecodeParameterRecord(std::uint32_t(id), data.data(), data.size());
        EXPECT_EQ(back.value, r.value) << id;
        EXPECT_EQ(Cp1251ToUtf8(back.descriptor), text) << id;
    }
    // Record 1 goes without a descriptor of its own.
    EXPECT_TRUE(records.at(1).descriptor.empty());
}

// -0.0001 rounds to zero at three places, and plain formatting would keep the sign as "-0.000"; a
// value that stays below zero, such as -1.5, keeps it. The last product overflows to infinity,
// which is written as zero.
TEST(ReadingsMap, DecimalTextNeverShowsMinusZero) {
    EXPECT_EQ(DecimalText(-0.0001, 3), "0.000");
    EXPECT_EQ(DecimalText(-0.4, 0), "0");
    EXPECT_EQ(DecimalText(-1.5, 1), "-1.5");
    EXPECT_EQ(DecimalText(1e300 * 1e300, 2), "0.00");  // never "inf"
}

}  // namespace
}  // namespace tb::obd
