// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "cp1251.h"
#include "parameter_record.h"
#include "record_stream.h"
#include "scenario.h"
#include "telemetry.h"
#include "temp_dir.h"
#include "vehicle_model.h"

namespace tb::sim {
namespace {

// Pins the texts that vehicle states turn into and the record stream that stores them. Readings
// turns a state, a trouble code list and a selected index into id, value and descriptor entries,
// which ValueOf looks up by id. Some tests step a VehicleModel through the built-in short drive
// and check the readings at successive moments, while others use hand-made states for exact edge
// cases. The stream tests write readings to a temporary file and read them back, then feed the
// parser malformed text.
TEST(Telemetry, NumberTexts) {
    // 14.25 is exact in binary, so it pins a tie going up to 14.3. -0.04 rounds to zero and must
    // lose its minus sign.
    const struct {
        double x;
        const char* text;
    } tenths[] = {{14.24, "14.2"}, {14.25, "14.3"}, {0, "0.0"},
                  {-0.04, "0.0"},  {-0.5, "-0.5"},  {7, "7.0"}};
    for (const auto& c : tenths)
        EXPECT_EQ(TenthsText(c.x), c.text) << c.x;
    // The input is a whole number of thousandths. Trailing zeros go, and the point goes with them
    // when no fraction is left: 12300 gives 12.3, 12000 gives 12.
    const struct {
        std::int64_t n;
        const char* text;
    } thousandths[] = {{12345, "12.345"}, {12300, "12.3"}, {12000, "12"},
                       {5, "0.005"},      {0, "0"},        {-1500, "-1.5"}};
    for (const auto& c : thousandths)
        EXPECT_EQ(ThousandthsText(c.n), c.text) << c.n;
}

TEST(Telemetry, TroubleCodeIsHexWordBlankHexStatus) {
    EXPECT_EQ(TroubleCodeText({0x0301, 0x02}), "0301 02");
    EXPECT_EQ(TroubleCodeText({0xC100, 0x0A}), "C100 0A");
}

// Returns the first match. A missing id is recorded as a failure and gives an empty string, since
// a fatal ASSERT cannot be used in a function that returns a value. Callers that pass the result
// to std::stod then get an exception, which also fails the test.
std::string ValueOf(const std::vector<Reading>& readings, std::uint32_t id) {
    for (const auto& r : readings) {
        if (r.id == id)
            return r.value;
    }
    ADD_FAILURE() << "no reading " << id;
    return {};
}

// Every moment of the drive gives all twenty ids, with texts a dashboard
// converts: integers where it takes ToInt, decimals with '.' elsewhere, and
// the descriptors of the seven ids that carry one.
TEST(Telemetry, EveryMomentGivesConvertibleTextsForAllIds) {
    const std::regex integer("-?[0-9]+");
    // The fraction is optional because ThousandthsText drops it for whole numbers, so "12" is a
    // valid decimal text.
    const std::regex decimal("-?[0-9]+(\\.[0-9]+)?");
    const std::set<std::uint32_t> integers = {2, 11, 81, 82, 1, 80, 83, 88, 87, 89, 137};
    // These are UTF-8 literals, while readings carry CP1251 bytes, hence the conversion before
    // comparing. An id not listed here must have an empty descriptor.
    const std::map<std::uint32_t, std::string> descriptors = {{84, "Расход топлива,л"},
                                                              {85, "Расход на стоянке,л"},
                                                              {89, "Ошибок,шт"},
                                                              {90, "Ошибка,код"},
                                                              {131, "Мгнов. расход,л/100км"},
                                                              {134, "Пробег,км"},
                                                              {132, "Средний расход,л/100км"}};
    // The sequence is part of the check: readings are compared with it index by index, so
    // reordering them fails the test.
    const std::vector<std::uint32_t> order = {80,  82,  81, 2,  83,  88,  56,  11, 1,  86,
                                              137, 134, 84, 85, 129, 131, 132, 87, 89, 90};
    VehicleModel model(LoadScenario("short"));
    // The check comes before Step and the exit after the check, so both the initial state and the
    // finished one are covered.
    while (true) {
        const auto readings = Readings(model.State(), model.GetScenario().codes, 0);
        // Must be fatal, because the loop below indexes order by the position in readings.
        ASSERT_EQ(readings.size(), order.size());
        for (std::size_t i = 0; i < readings.size(); ++i) {
            const Reading& r = readings[i];
            ASSERT_EQ(r.id, order[i]);
            SCOPED_TRACE(std::to_string(r.id) + "=" + r.value);
            ASSERT_LT(r.value.size(), kDescriptorOffset);
            if (r.id == 90) {
                ASSERT_TRUE(std::regex_match(r.value, std::regex("[0-9A-F]{4} [0-9A-F]{2}")));
            } else {
                ASSERT_TRUE(std::regex_match(r.value, integers.contains(r.id) ? integer : decimal));
            }
            const auto d = descriptors.find(r.id);
            ASSERT_EQ(Cp1251ToUtf8(r.descriptor), d == descriptors.end() ? "" : d->second);
        }
        if (model.Finished())
            break;
        model.Step();
    }
    // Id 134 shows the distance counter, kept in whole metres, as kilometres: 12345 m reads
    // 12.345.
    const auto end = Readings(model.State(), model.GetScenario().codes, 0);
    EXPECT_EQ(ValueOf(end, 134), ThousandthsText(model.State().reportedDistanceM));
    EXPECT_EQ(ValueOf(end, 87), std::to_string(model.State().engineSeconds));
}

// Id 132 is the drive's average consumption: the fuel-used counter over the
// distance counter of the same moment, in l/100 km to tenths; 0.0 over the
// first 100 m, where the quotient means nothing yet.
TEST(Telemetry, AverageConsumptionIsTheFuelCounterOverTheDistanceCounter) {
    VehicleModel model(LoadScenario("short"));
    int averaged = 0;
    while (!model.Finished()) {
        model.Step();
        const auto readings = Readings(model.State(), model.GetScenario().codes, 0);
        // The expected average is computed from the texts of ids 84 and 134, not from the state,
        // so id 132 must agree with the two counters as they are shown.
        const double litres = std::stod(ValueOf(readings, 84));
        const double km = std::stod(ValueOf(readings, 134));
        const std::string average = ValueOf(readings, 132);
        SCOPED_TRACE(ValueOf(readings, 84) + " l over " + ValueOf(readings, 134) + " km");
        if (km < 0.1) {
            ASSERT_EQ(average, "0.0");
            continue;
        }
        ++averaged;
        ASSERT_EQ(average, TenthsText(std::min(99.9, litres * 100 / km)));
    }
    // Guards against an empty pass: a drive that stayed under 100 m would take the continue every
    // time and never compare an average.
    ASSERT_GT(averaged, 50);
    const double last = std::stod(ValueOf(Readings(model.State(), {}, 0), 132));
    EXPECT_GT(last, 3);
    EXPECT_LT(last, 30);
    VehicleState s;
    // 1.5 l over 20 km is 7.5 l/100 km. With 25 l the quotient is 125, which is capped at 99.9.
    s.reportedDistanceM = 20000;
    s.fuelUsedL = 1.5;
    EXPECT_EQ(ValueOf(Readings(s, {}, 0), 132), "7.5");
    s.fuelUsedL = 25;
    EXPECT_EQ(ValueOf(Readings(s, {}, 0), 132), "99.9");
}

// With two codes, index 7 falls back to the last and -1 to the first. An empty list has nothing to
// clamp to and must still give a well-formed text, 0000 00, with a count of 0.
TEST(Telemetry, SelectedTroubleCodeIsClampedToTheList) {
    const std::vector<TroubleCode> codes = {{0x0301, 0x02}, {0x0171, 0x06}};
    const VehicleState s;
    EXPECT_EQ(ValueOf(Readings(s, codes, 1), 90), "0171 06");
    EXPECT_EQ(ValueOf(Readings(s, codes, 7), 90), "0171 06");
    EXPECT_EQ(ValueOf(Readings(s, codes, -1), 90), "0301 02");
    EXPECT_EQ(ValueOf(Readings(s, codes, 0), 89), "2");
    EXPECT_EQ(ValueOf(Readings(s, {}, 0), 89), "0");
    EXPECT_EQ(ValueOf(Readings(s, {}, 0), 90), "0000 00");
}

TEST(RecordStream, RoundTripsReadingsWithRussianDescriptors) {
    test::TempDir dir;
    const std::string path = dir.file("drive.rec");
    VehicleModel model(LoadScenario("short"));
    std::vector<TimedReading> written;
    {
        // The inner scope destroys the writer before the file is read back.
        RecordWriter writer(path);
        for (int i = 0; i < 3; ++i) {
            const auto readings = Readings(model.State(), model.GetScenario().codes, 0);
            writer.Write(model.State().timeMs, readings);
            // One moment becomes many records, one for each reading, all with the same drive time.
            // The parser must therefore accept equal times and refuse only a decrease.
            for (const auto& r : readings)
                written.push_back({model.State().timeMs, r});
            model.Step();
        }
    }
    const auto read = ReadRecordStream(path);
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].timeMs, written[i].timeMs);
        EXPECT_EQ(read[i].reading, written[i].reading);
    }
}

TEST(RecordStream, RejectsGarbledLinesNamingTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"0\t87\t1\t\n250\tx\t2\t\n", "line 2: bad id"},
        {"-1\t87\t1\t\n", "line 1: bad drive time"},
        {"500\t87\t1\t\n250\t87\t2\t\n", "line 2: drive time goes back"},
        {"500 87 1\n", "line 1: expected drive ms, id, value and descriptor"},
    };
    for (const auto& c : cases) {
        try {
            ParseRecordStream(c.text);
            // Reached only if the parser accepted the text; the failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << c.text;
        } catch (const RecordStreamError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Comment lines, empty lines and CR LF endings are accepted, and the descriptor may be left
    // out together with its tab. The CR must not end up in the value.
    EXPECT_EQ(ParseRecordStream("# head\r\n\n0\t1\t5\r\n").at(0).reading.value, "5");
}

}  // namespace
}  // namespace tb::sim
