// SPDX-License-Identifier: GPL-3.0-or-later
// The charts: one bar per period under its own label, never shifted; the
// rows of one day added up, the refuels of one day side by side; days drawn
// as weeks, months, quarters or years past kMaxBars, said in the title;
// value labels dark above their bars, or left out when they cannot fit.
#include "chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace tb::logreport {
namespace {

using logbook::LogRow;

// Builds a closed-day row whose figures are text, as in a logbook: 100 km and 7 l become "100.0",
// "7.000" and a consumption of "7.00". Without an explicit moment the row is stamped at the last
// second of its period.
Entry Day(const std::string& period, double km, double l, const std::string& at = "") {
    LogRow r;
    r.event = "day";
    r.period = period;
    r.at = at.empty() ? period + "T23:59:59+03:00" : at;
    r.section = "TripDay";
    r.distance = FixedText(km, 1);
    r.fuel = FixedText(l, 3);
    // A distance of zero or below leaves the cell blank, which avoids a division by zero and gives
    // the tests a row without consumption.
    r.consumption = km > 0 ? FixedText(l * 100 / km, 2) : "";
    r.odometer = r.engineTime = "1";
    return Entry{r, 0, std::nullopt, true, {}};
}

// The period stays empty, so the day can only come from the moment. That must not be empty, or Day
// would build a stamp with no date in it.
Entry Refuel(const std::string& at, double km, double l) {
    Entry e = Day("", km, l, at);
    e.row.event = "refuel";
    e.row.section = "TripTank";
    return e;
}

// Consecutive days from 1 January, 3 l each, with distances cycling through 40 to 46 km so that
// neighbouring bars differ. The year must be one DaysFromCivil accepts, as its result is
// dereferenced unchecked.
std::vector<Entry> DaysFrom(int year, std::size_t n) {
    std::vector<Entry> out;
    const std::int64_t first = *logbook::DaysFromCivil(year, 1, 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t d = first + static_cast<std::int64_t>(i);
        out.push_back(Day(logbook::IsoDay(d), 40 + static_cast<double>(i % 7), 3));
    }
    return out;
}

// A label stands under each period, once, and the label nearest each bar
// of the distance panel is that of the bar's own period.
void ExpectEachBarUnderItsOwnLabel(const ChartData& c, const Picture& pic) {
    std::map<std::string, int> count;
    std::vector<std::pair<double, std::string>> labels;  // centre, text
    std::vector<double> bars;                            // centres, left to right
    for (const Shape& s : pic.shapes) {
        // Both panels have bars; keeping only shapes that start in the lower half leaves those of
        // the distance panel.
        if (s.y < pic.height / 2) {
            continue;
        }
        // Period labels are told from other texts by their size and a hyphen. A year label such as
        // "2020" has none, so this helper does not suit charts drawn by year.
        if (s.type == Shape::Type::Text && s.size == 11 && s.text.find('-') != std::string::npos) {
            ++count[s.text];
            // The x of a vertical text is not its centre, so it is moved by 0.36 of the size,
            // about 4 px at size 11, before distances to bars are compared.
            labels.emplace_back(s.vertical ? s.x - 0.36 * s.size : s.x, s.text);
        } else if (s.type == Shape::Type::Rect) {
            bars.push_back(s.x + s.w / 2);
        }
    }
    for (const Period& p : c.periods) {
        // Indexing the map adds a zero entry for a label that was never drawn, so a missing label
        // fails here and the size check after the loop is left to catch stray ones.
        EXPECT_EQ(count[p.label], 1) << p.label;
    }
    EXPECT_EQ(count.size(), c.periods.size());
    std::vector<std::string> owners;
    for (const Period& p : c.periods) {
        // One owner per bar, in period order: a day with two refuels appears twice running,
        // matching the bars once they are sorted from left to right.
        owners.insert(owners.end(), p.bars.size(), p.label);
    }
    std::sort(bars.begin(), bars.end());
    // Must stop the test on a mismatch, because the loop below indexes owners by bar number.
    ASSERT_EQ(bars.size(), owners.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const auto nearest = std::min_element(labels.begin(), labels.end(), [&](auto& a, auto& b) {
            return std::fabs(a.first - bars[i]) < std::fabs(b.first - bars[i]);
        });
        EXPECT_EQ(nearest->second, owners[i]) << "bar " << i;
    }
}

TEST(ReportChart, TwoRefuelsOnOneDayStandSideBySideUnderThatDay) {
    const std::vector<Entry> rows = {
        Refuel("2027-05-30T10:00:00+03:00", 300, 21), Refuel("2027-05-31T09:00:00+03:00", 400, 30),
        Refuel("2027-05-31T18:00:00+03:00", 350, 25), Refuel("2027-06-01T12:00:00+03:00", 200, 15)};
    const ChartData c = BuildChart(Kind::Tanks, All(rows));
    EXPECT_EQ(c.unit, Unit::Day);
    ASSERT_EQ(c.periods.size(), 3u);
    EXPECT_EQ(c.periods[0].label, "2027-05-30");
    EXPECT_EQ(c.periods[1].label, "2027-05-31");
    EXPECT_EQ(c.periods[2].label, "2027-06-01");
    ASSERT_EQ(c.periods[1].bars.size(), 2u);
    EXPECT_EQ(c.periods[1].bars[0].distance, 400);
    EXPECT_EQ(c.periods[1].bars[1].distance, 350);
    EXPECT_EQ(c.periods[2].bars[0].distance, 200);  // the next day keeps its own figures
    EXPECT_DOUBLE_EQ(*c.periods[2].bars[0].consumption, 7.5);
    const Picture pic = LayOut(c);
    ExpectEachBarUnderItsOwnLabel(c, pic);
    EXPECT_NE(SvgOf(pic, false).find("the refuels of one day side by side"), std::string::npos);
    // Four bars in each panel.
    std::size_t bars = 0;
    for (const Shape& s : pic.shapes) {
        bars += s.type == Shape::Type::Rect;
    }
    // Four refuels in two panels make eight, which also means that no rectangle is used for
    // anything but a bar.
    EXPECT_EQ(bars, 8u);
}

TEST(ReportChart, ADayClosedTwiceIsOneBarOfBothRowsAddedUp) {
    const std::vector<Entry> rows = {Day("2027-05-30", 100, 7), Day("2027-05-31", 60, 6),
                                     Day("2027-05-31", 40, 2), Day("2027-06-01", 10, 1)};
    const ChartData c = BuildChart(Kind::Days, All(rows));
    ASSERT_EQ(c.periods.size(), 3u);
    EXPECT_EQ(c.periods[1].label, "2027-05-31");
    ASSERT_EQ(c.periods[1].bars.size(), 1u);
    EXPECT_DOUBLE_EQ(c.periods[1].bars[0].distance, 100);
    // The rows alone come to 10 and 5 l/100 km, whose plain mean is 7.5. Getting 8 shows that the
    // figure is worked out from the summed litres and kilometres.
    EXPECT_DOUBLE_EQ(*c.periods[1].bars[0].consumption, 8);  // 8 l over 100 km
    EXPECT_EQ(c.periods[2].label, "2027-06-01");
    EXPECT_DOUBLE_EQ(c.periods[2].bars[0].distance, 10);
    EXPECT_EQ(c.summed, 1u);
    const Picture pic = LayOut(c);
    ExpectEachBarUnderItsOwnLabel(c, pic);
    EXPECT_NE(SvgOf(pic, false).find("the rows of one day added up (1 day has more than one)"),
              std::string::npos);
}

TEST(ReportChart, ManyDaysAreDrawnAsWeeksMonthsQuartersOrYearsAndTheTitleSaysSo) {
    struct Case {
        std::size_t days;
        Unit unit;
        const char* title;
        const char* first;
    };
    // The lengths sit around the changes of unit. From 2020-01-01, 400 days touch 58 ISO weeks but
    // 440 touch 64; 1827 days are exactly five years, or 60 months; 3653 are ten years, or 40
    // quarters; 20000 reach into a 55th year.
    const Case cases[] = {
        {60, Unit::Day, "Consumption per day, l/100 km", "2020-01-01"},
        {61, Unit::Week, "Consumption per week, l/100 km", "2020-W01"},
        {400, Unit::Week, "Consumption per week, l/100 km", "2020-W01"},
        {440, Unit::Month, "Consumption per month, l/100 km", "2020-01"},
        {1827, Unit::Month, "Consumption per month, l/100 km", "2020-01"},
        {3653, Unit::Quarter, "Consumption per quarter, l/100 km", "2020-Q1"},
        {20000, Unit::Year, "Consumption per year, l/100 km", "2020"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.days);
        const std::vector<Entry> days = DaysFrom(2020, k.days);
        const ChartData c = BuildChart(Kind::Days, All(days));
        EXPECT_EQ(c.unit, k.unit);
        EXPECT_LE(c.periods.size(), kMaxBars);
        EXPECT_EQ(c.periods.front().label, k.first);
        EXPECT_EQ(c.rows, k.days);
        double km = 0;
        for (const Period& p : c.periods) {
            // Rows of a day or longer unit are merged, so the first bar holds the period's whole
            // distance. One lost or doubled row would shift the total by at least 40 km.
            km += p.bars[0].distance;
        }
        double expected = 0;
        for (std::size_t i = 0; i < k.days; ++i) {
            expected += 40 + static_cast<double>(i % 7);
        }
        EXPECT_NEAR(km, expected, 1e-6);  // every row in a bar, once
        const std::string svg = SvgOf(LayOut(c), false);
        EXPECT_NE(svg.find(k.title), std::string::npos);
        if (k.unit != Unit::Day) {
            EXPECT_NE(svg.find(std::to_string(k.days) + " days, too many for a bar each"),
                      std::string::npos);
        }
    }
    // 2020-12-28 opens ISO week 53 of 2020; 2021-01-04 is week 1 of 2021.
    const std::vector<Entry> year = DaysFrom(2020, 380);
    // 380 days end on 2021-01-14 and touch 55 ISO weeks, enough to cross the year's end while
    // still being drawn by week.
    const ChartData weeks = BuildChart(Kind::Days, All(year));
    std::vector<std::string> labels;
    for (const Period& p : weeks.periods) {
        labels.push_back(p.label);
    }
    EXPECT_NE(std::find(labels.begin(), labels.end(), "2020-W53"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "2021-W01"), labels.end());
}

TEST(ReportChart, ValueLabelsAreDarkAboveTheirBarsOrLeftOutWhenTheyCannotFit) {
    struct Case {
        std::size_t days;
        double width;
        bool values;
    };
    // The last two cases differ in width alone: 60 bars in 320 px have under 5.4 px each, even
    // before any margin.
    const Case cases[] = {{5, 1024, true}, {60, 1024, true}, {60, 320, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.days) + " bars in " + std::to_string(k.width) + " px");
        const std::vector<Entry> days = DaysFrom(2024, k.days);
        const ChartData c = BuildChart(Kind::Days, All(days));
        const Picture pic = LayOut(c, k.width, 600);
        std::vector<const Shape*> bars;
        std::size_t values = 0;
        for (const Shape& s : pic.shapes) {
            if (s.type == Shape::Type::Rect) {
                bars.push_back(&s);
            }
        }
        for (const Shape& s : pic.shapes) {
            if (s.type != Shape::Type::Text) {
                continue;
            }
            EXPECT_NE(s.colour, 0xffffffu) << s.text;
            // A value label stands above a bar, never on it.
            for (const Shape* b : bars) {
                // A text belongs to a bar if it lies within 8 px of its sides and less than 80 px
                // above its top; y grows downwards. The break below counts each text once, even
                // when it is near several bars.
                const bool over = s.x >= b->x - 8 && s.x <= b->x + b->w + 8;
                if (over && s.y < b->y + 0.5 && s.y > b->y - 80) {
                    ++values;
                    EXPECT_LT(s.y, b->y + 0.01) << s.text;
                    break;
                }
            }
            EXPECT_FALSE(s.text.find("…") != std::string::npos);
        }
        // Two panels need two labels a day, so 60 days need 120. The narrow case only asks for
        // fewer, since other texts may also fall near a bar; the note checked next settles it.
        EXPECT_EQ(values >= 2 * k.days, k.values) << values;
        EXPECT_EQ(SvgOf(pic, false).find("values left out") != std::string::npos, !k.values);
    }
}

TEST(ReportChart, RowsWithoutADateAndBeyondANumberDrawNoBar) {
    std::vector<Entry> rows = {Day("2027-05-30", 100, 7), Day("30.05.2027", 10, 1),
                               Day("2027-05-31", 0, 1)};
    // Day wrote "0.0" here; clearing it makes the cell truly empty. The row still keeps its period
    // on the axis, but has no consumption.
    rows[2].row.distance = "";
    const ChartData c = BuildChart(Kind::Days, All(rows));
    EXPECT_EQ(c.unplaced, 1u);
    ASSERT_EQ(c.periods.size(), 2u);
    EXPECT_FALSE(c.periods[1].bars[0].consumption.has_value());
    EXPECT_NE(SvgOf(LayOut(c), false).find("1 row without a readable date left out"),
              std::string::npos);
    const ChartData none = BuildChart(Kind::Months, {});
    EXPECT_NE(SvgOf(LayOut(none), false).find("no rows to draw"), std::string::npos);
    // Figures at the edge of a number lay out without a loop or a NaN.
    std::vector<Entry> wide = {Day("2027-05-30", 1e308, 1), Day("2027-05-31", -1e308, 1)};
    const std::string svg = SvgOf(LayOut(BuildChart(Kind::Days, All(wide))), false);
    // These searches cover the whole SVG, so a title or note containing "nan" or "inf" inside a
    // word would fail them too.
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
}

}  // namespace
}  // namespace tb::logreport
