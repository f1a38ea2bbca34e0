// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "texts.h"

namespace tb::logreport {

namespace {

using logbook::LogRow;

// Logbook rows become bar charts in three stages, joined by the structs each hands to the next.
// BuildChart places the rows on days, groups them by ever coarser units until the bars are few
// enough, and returns ChartData. LayOut turns that into a Picture by running Panel twice, once for
// consumption and once for distance, and SvgOf writes the Picture's shapes as text. Shapes are
// painted in the order of their list, so the order in which Panel pushes them decides what lies on
// top.
constexpr double kLabelSize = 11;  // value and period labels, px
constexpr double kTitleSize = 15;
constexpr double kNoteSize = 12;
constexpr std::uint32_t kInk = 0x222222, kGrey = 0x555555, kGrid = 0xdddddd;
constexpr std::uint32_t kConsumption = 0x1f77b4, kDistance = 0x2ca02c;

// The remainder in 0 .. b - 1 for a positive b, where % alone turns negative with a: -4 % 7 is -4,
// this gives 3. KeyOf relies on it for days before 1970.
std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
    const std::int64_t m = a % b;
    return m < 0 ? m + b : m;
}

struct Civil {
    int year, month, day;
};

Civil CivilOf(std::int64_t days) {
    const logbook::CivilDay c = logbook::CivilFromDays(days);
    return {static_cast<int>(c.year), static_cast<int>(c.month), static_cast<int>(c.day)};
}

// The day a row counts on: the day closed, the month's first day, the day
// of a refuel.
std::optional<std::int64_t> DayOf(Kind kind, const LogRow& r) {
    // No value means that the row has no place on the time axis; BuildChart then counts it in
    // unplaced and draws nothing for it.
    switch (kind) {
        case Kind::Days:
            return logbook::ParseIsoDay(r.period);
        case Kind::Months:
            // The length check lets through only the "2024-05" form, which "-01" completes to a
            // full date.
            return r.period.size() == 7 ? logbook::ParseIsoDay(r.period + "-01") : std::nullopt;
        default:
            // Ten characters are the length of "2024-05-31"; whatever follows the date is cut off
            // before parsing.
            return logbook::ParseIsoDay(r.at.substr(0, std::min<std::size_t>(r.at.size(), 10)));
    }
}

// The period of a unit a day falls in, as a number that orders them.
std::int64_t KeyOf(Unit unit, std::int64_t day) {
    const Civil c = CivilOf(day);
    switch (unit) {
        case Unit::Day:
            return day;
        case Unit::Week:
            // Day -7 is Thursday 25.12.1969: FloorMod(-4, 7) is 3, so the key is -10, Monday the
            // 22nd.
            return day - FloorMod(day + 3, 7);  // its Monday (01.01.1970 was a Thursday)
        case Unit::Month:
            // Months counted through the years: May 2024 is 2024 * 12 + 4 = 24292. LabelOf takes
            // the number apart again, so the two must change together.
            return c.year * 12LL + c.month - 1;
        case Unit::Quarter:
            // May 2024 is 2024 * 4 + 4 / 3 = 8097, which LabelOf reads back as 2024 and 1 + 1,
            // "2024-Q2".
            return c.year * 4LL + (c.month - 1) / 3;
        case Unit::Year:
            break;
    }
    return c.year;
}

std::string Two(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Undoes KeyOf, so the key must have been made with the same unit: a month's key read as a
// quarter's gives a wrong year.
std::string LabelOf(Unit unit, std::int64_t key) {
    switch (unit) {
        case Unit::Day:
            return logbook::IsoDay(key);
        case Unit::Week: {
            // The ISO week: the year of its Thursday, counted from that
            // year's first Thursday.
            const Civil thursday = CivilOf(key + 3);
            const std::int64_t jan1 = *logbook::DaysFromCivil(thursday.year, 1, 1);
            // The week from Monday 30.12.2024 has its Thursday on 02.01.2025, one day after 1
            // January: 1 / 7 + 1 = 1, hence "2025-W01" although the week starts in 2024.
            const std::int64_t week = (key + 3 - jan1) / 7 + 1;
            return std::to_string(thursday.year) + "-W" + Two(static_cast<int>(week));
        }
        case Unit::Month:
            return std::to_string(key / 12) + "-" + Two(static_cast<int>(key % 12) + 1);
        case Unit::Quarter:
            return std::to_string(key / 4) + "-Q" + std::to_string(key % 4 + 1);
        case Unit::Year:
            break;
    }
    return std::to_string(key);
}

// The figures of one row or of several added up.
struct Sum {
    double distance = 0, fuel = 0;
    std::size_t rows = 0;
    std::optional<double> written;  // a lone row's consumption as written
    // The consumption as written survives only while the sum holds a single row: the second Add
    // finds rows at 1 and clears it. The test must therefore come before rows is counted up.
    void Add(const LogRow& r) {
        distance += Number(r.distance);
        fuel += Number(r.fuel);
        written = rows == 0 && !r.consumption.empty() ? std::optional<double>(Number(r.consumption))
                                                      : std::nullopt;
        ++rows;
    }
    // A lone row shows the consumption it was written with; otherwise it is worked out from the
    // totals, which weighs rows by distance. 30 l on 500 km and 10 l on 100 km give 40 * 100 / 600
    // = 6.67, not the mean 8 of 6 and 10. With no distance and nothing written the bar has no
    // consumption.
    Bar AsBar() const {
        Bar b;
        b.distance = distance;
        if (written) {
            b.consumption = written;
        } else if (distance != 0 && std::isfinite(fuel * 100 / distance)) {
            b.consumption = fuel * 100 / distance;
        }
        return b;
    }
};

// Tanks drawn by day have a bar per refuel, hence a title of their own; once they are grouped by
// week or coarser they share the titles of the other kinds.
QString UnitTitle(Kind kind, Unit unit, bool consumption) {
    if (kind == Kind::Tanks && unit == Unit::Day) {
        return consumption ? Texts::tr("Consumption per tank, l/100 km")
                           : Texts::tr("Distance per tank, km");
    }
    switch (unit) {
        case Unit::Day:
            return consumption ? Texts::tr("Consumption per day, l/100 km")
                               : Texts::tr("Distance per day, km");
        case Unit::Week:
            return consumption ? Texts::tr("Consumption per week, l/100 km")
                               : Texts::tr("Distance per week, km");
        case Unit::Month:
            return consumption ? Texts::tr("Consumption per month, l/100 km")
                               : Texts::tr("Distance per month, km");
        case Unit::Quarter:
            return consumption ? Texts::tr("Consumption per quarter, l/100 km")
                               : Texts::tr("Distance per quarter, km");
        case Unit::Year:
            break;
    }
    return consumption ? Texts::tr("Consumption per year, l/100 km")
                       : Texts::tr("Distance per year, km");
}

// What the chart's title says of how its rows became bars.
QString HowDrawn(const ChartData& c, Unit finest, std::size_t finestCount) {
    QStringList notes;
    // A coarser unit than the finest means that BuildChart found too many bars. The notes then
    // give the count that was too high, which for tanks is the refuels and not the days, and the
    // unit chosen instead.
    if (c.unit != finest) {
        notes << (c.kind == Kind::Months  ? Texts::tr("%n months, too many for a bar each", nullptr,
                                                      static_cast<int>(finestCount))
                  : c.kind == Kind::Tanks ? Texts::tr("%n refuels, too many for a bar each",
                                                      nullptr, static_cast<int>(c.rows))
                                          : Texts::tr("%n days, too many for a bar each", nullptr,
                                                      static_cast<int>(finestCount)));
        switch (c.unit) {
            case Unit::Week:
                notes << Texts::tr("the rows of each week added up");
                break;
            case Unit::Month:
                notes << Texts::tr("the rows of each month added up");
                break;
            case Unit::Quarter:
                notes << Texts::tr("the rows of each quarter added up");
                break;
            // Only Year gets here: Day is the finest unit of days and tanks, and the search for a
            // unit moves only towards coarser ones.
            default:
                notes << Texts::tr("the rows of each year added up");
                break;
        }
    } else if (c.kind == Kind::Tanks) {
        if (std::any_of(c.periods.begin(), c.periods.end(),
                        [](const Period& p) { return p.bars.size() > 1; })) {
            notes << Texts::tr("the refuels of one day side by side");
        }
    } else if (c.summed > 0) {
        notes << (c.kind == Kind::Months
                      ? Texts::tr("the rows of one month added up (%n months have more than one)",
                                  nullptr, static_cast<int>(c.summed))
                      : Texts::tr("the rows of one day added up (%n days have more than one)",
                                  nullptr, static_cast<int>(c.summed)));
    }
    if (c.unplaced > 0) {
        notes << Texts::tr("%n rows without a readable date left out", nullptr,
                           static_cast<int>(c.unplaced));
    }
    return notes.join(QStringLiteral("; "));
}

// A step of 1, 2, 2.5 or 5 times a power of ten near span / 5.
double NiceStep(double span) {
    // Written as !(span > 0) so that NaN is caught along with zero and negative spans; log10 below
    // needs a positive, finite number.
    if (!(span > 0) || !std::isfinite(span)) {
        return 1;
    }
    // Takes the first candidate not below span / 5. A span of 17 gives raw 3.4 and power 1, so 1,
    // 2 and 2.5 are too small and the step is 5; a raw of 7 passes them all and ends at 10.
    const double raw = span / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 2.5, 5.0}) {
        if (raw <= f * power) {
            return f * power;
        }
    }
    return 10 * power;
}

// The decimals that show each multiple of step whole: 0.25 needs 2.
int DecimalsOf(double step) {
    for (int d = 0; d < 6; ++d) {
        const double scaled = step * std::pow(10.0, d);
        // The tolerance is relative to the scaled step. With a fixed one, a tiny step such as 1e-9
        // would pass as the whole number 0 and get no decimals. For 0.25 the tries are 0.25, 2.5
        // and 25, so 2 is returned.
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) {
            return d;
        }
    }
    return 6;
}

// The initialisers here and in Rect and Line go by position, so they must follow the order of the
// fields in Shape.
Shape Text(double x, double y, std::string text, double size, std::uint32_t colour,
           Shape::Anchor anchor = Shape::Anchor::Start, bool vertical = false, bool bold = false) {
    return Shape{Shape::Type::Text, x,    y,      0,        0,   colour,
                 std::move(text),   size, anchor, vertical, bold};
}

Shape Rect(double x, double y, double w, double h, std::uint32_t colour) {
    return Shape{Shape::Type::Rect, x, y, w, h, colour, {}, 0, Shape::Anchor::Start, false, false};
}

// Takes both end points but stores the second as an offset from the first, as Shape has it for
// lines; the drawing code adds it back.
Shape Line(double x1, double y1, double x2, double y2, std::uint32_t colour) {
    return Shape{Shape::Type::Line,    x1,    y1,   x2 - x1, y2 - y1, colour, {}, 0,
                 Shape::Anchor::Start, false, false};
}

// Moves each channel half of its way to 255, rounded down: 0x1f77b4 becomes 0x8fbbd9. Panel uses
// it to tell neighbouring refuels of one day apart.
std::uint32_t Lighter(std::uint32_t c) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const std::uint32_t v = (c >> shift) & 0xff;
        out |= ((v + (255 - v) / 2) & 0xff) << shift;
    }
    return out;
}

// One panel: its title and notes, the value axis, a bar per period (or its
// refuels side by side) with its label under it and its value above it.
void Panel(Picture& pic, const ChartData& c, bool consumption, double top, double height,
           const QString& notes) {
    // The left margin holds the values of the grid lines, which end 6 px before the axis.
    const double left = 64, right = pic.width - 16;
    pic.shapes.push_back(Text(16, top + 22, U8(UnitTitle(c.kind, c.unit, consumption)), kTitleSize,
                              kInk, Shape::Anchor::Start, false, true));
    std::size_t bars = 0;
    // Both ends start at 0, so the zero line is within the range even when the values share one
    // sign.
    double lo = 0, hi = 0;
    for (const Period& p : c.periods) {
        for (const Bar& b : p.bars) {
            ++bars;
            const std::optional<double> v = consumption ? b.consumption : b.distance;
            // Infinite and NaN values are kept out of the range, as one of them would spoil the
            // scale for the whole panel.
            if (v && std::isfinite(*v)) {
                lo = std::min(lo, *v);
                hi = std::max(hi, *v);
            }
        }
    }
    QStringList panelNotes;
    if (!notes.isEmpty()) {
        panelNotes << notes;
    }
    // Whole numbers from a thousand on: the tenths say nothing there.
    const auto valueText = [&](double v) {
        return FixedText(v, std::fabs(v) >= 1000 ? 0 : consumption ? 2 : 1);
    };
    // At least 1, so that a chart without periods does not divide by zero before it reaches the
    // "no rows to draw" branch.
    const double n = static_cast<double>(std::max<std::size_t>(c.periods.size(), 1));
    const double slot = (right - left) / n;
    // Value labels: level when every one fits its bar, else upright when the
    // bars are as wide as a line of text, else none.
    bool level = true, upright = true;
    double longest = 0;
    for (const Period& p : c.periods) {
        // Bars take 80% of a slot, shared by the bars of the period; the rest is the gap between
        // periods.
        const double room = slot * 0.8 / static_cast<double>(p.bars.size());
        for (const Bar& b : p.bars) {
            const std::optional<double> v = consumption ? b.consumption : b.distance;
            if (v) {
                const double w = TextWidth(valueText(*v), kLabelSize);
                longest = std::max(longest, w);
                // One label that is too wide turns the whole panel's labels. "6.50" is reckoned at
                // 2.26 * 11 = 24.9 px: at the default width 30 single bars have 25.2 px of room
                // each and keep level labels, 31 have 24.4 px and do not.
                level = level && w <= room;
                // An upright label needs its line height across, 12 px here, and may reach into
                // the gap: for a lone bar the sum is the whole slot.
                upright = upright && kLabelSize + 1 <= room + slot * 0.2;
            }
        }
    }
    const bool values = bars > 0 && (level || upright);
    if (bars > 0 && !values) {
        panelNotes << Texts::tr("values left out: the bars are too narrow for them");
    }
    if (!panelNotes.isEmpty()) {
        pic.shapes.push_back(
            Text(16, top + 40, U8(panelNotes.join(QStringLiteral("; "))), kNoteSize, kGrey));
    }
    // The period labels: level when each fits its slot, else upright.
    bool levelLabels = true;
    double longestLabel = 0;
    for (const Period& p : c.periods) {
        const double w = TextWidth(p.label, kLabelSize);
        longestLabel = std::max(longestLabel, w);
        levelLabels = levelLabels && w <= slot - 4;
    }
    // Upright labels need their longest length below the plot. A day's label is reckoned at about
    // 64.5 px, so at the default width 13 days stay level and 14 turn upright, taking about 76 px
    // from the plot's height.
    const double labelRoom = levelLabels ? 20 : longestLabel + 12;
    const double plotTop = top + 52, plotBottom = top + height - labelRoom;
    if (bars == 0) {
        pic.shapes.push_back(Text((left + right) / 2, (plotTop + plotBottom) / 2,
                                  U8(Texts::tr("no rows to draw")), kNoteSize, kGrey,
                                  Shape::Anchor::Middle));
        return;
    }
    // Space kept between the end of the longest bar and the plot's edge for its label: a line of
    // text when level, the longest label when upright.
    const double headroom = values ? (level ? kLabelSize + 6 : longest + 8) : 4;
    // With nothing but zeros there is no range to divide by, so 1 stands in.
    double span = hi - lo > 0 ? hi - lo : 1;
    // The difference of two finite values of opposite sign can overflow to infinity, which would
    // make the scale 0 and the divisions by it below meaningless.
    if (!std::isfinite(span)) {
        span = std::numeric_limits<double>::max();
    }
    // Headroom is taken off once for each side of zero that has bars. The floor of 10 px keeps the
    // scale positive when a low panel leaves no height.
    const double scale =
        std::max(plotBottom - plotTop - headroom * ((hi > 0) + (lo < 0)), 10.0) / span;
    // Puts the top of the highest bar exactly headroom below plotTop. Since y grows downwards, yOf
    // subtracts.
    const double zero = plotTop + headroom * (hi > 0) + hi * scale;
    const auto yOf = [&](double v) { return zero - v * scale; };
    // Grid lines and their values, over what the plot shows.
    const double step = NiceStep(span);
    const int decimals = DecimalsOf(step);
    // The value at the plot's bottom edge, rounded up to a multiple of the step, so the first line
    // is not below the plot and zero is among the multiples.
    const double first = std::ceil((zero - plotBottom) / scale / step) * step;
    // Lines are reckoned from k and not by adding up, which keeps rounding errors from growing.
    // The loop ends at the plot's top, half a pixel of tolerance included; the cap of 40 bounds it
    // whatever the scale.
    for (int k = 0; k < 40; ++k) {
        const double v = first + step * k;
        if (!std::isfinite(v) || yOf(v) < plotTop - 0.5) {
            break;
        }
        pic.shapes.push_back(Line(left, yOf(v), right, yOf(v), kGrid));
        pic.shapes.push_back(Text(left - 6, yOf(v) + 4, FixedText(v, decimals), kLabelSize, kGrey,
                                  Shape::Anchor::End));
    }
    const std::uint32_t colour = consumption ? kConsumption : kDistance;
    for (std::size_t i = 0; i < c.periods.size(); ++i) {
        const Period& p = c.periods[i];
        const double x0 = left + slot * static_cast<double>(i);
        const double centre = x0 + slot / 2;
        const double width = slot * 0.8 / static_cast<double>(p.bars.size());
        for (std::size_t k = 0; k < p.bars.size(); ++k) {
            const std::optional<double> v =
                consumption ? p.bars[k].consumption : p.bars[k].distance;
            // The bar's place stays empty, since bx comes from k and not from the bars drawn so
            // far; the period's label still appears.
            if (!v || !std::isfinite(*v)) {
                continue;
            }
            const double bx = x0 + slot * 0.1 + width * static_cast<double>(k);
            const double y = yOf(*v);
            // A rectangle needs its upper edge and a height that is not negative, so a value below
            // zero starts at the zero line and hangs down. Bars side by side give up half a pixel
            // on either side as a gap but stay at least 1 px wide.
            pic.shapes.push_back(Rect(bx + (p.bars.size() > 1 ? 0.5 : 0), std::min(y, zero),
                                      std::max(width - (p.bars.size() > 1 ? 1 : 0), 1.0),
                                      std::fabs(zero - y), k % 2 ? Lighter(colour) : colour));
            if (values) {
                const double cx = bx + width / 2;
                const bool up = *v >= 0;
                if (level) {
                    pic.shapes.push_back(Text(cx, up ? y - 4 : y + kLabelSize + 2, valueText(*v),
                                              kLabelSize, kInk, Shape::Anchor::Middle));
                } else {
                    // Turned text has its baseline as a vertical line, so it is moved right by
                    // about half a digit's height to look centred. Above a bar it starts at the
                    // bar's end and runs up; below a negative bar its end is anchored there, so it
                    // hangs down.
                    pic.shapes.push_back(
                        Text(cx + kLabelSize * 0.36, up ? y - 4 : y + 4, valueText(*v), kLabelSize,
                             kInk, up ? Shape::Anchor::Start : Shape::Anchor::End, true));
                }
            }
        }
        if (levelLabels) {
            pic.shapes.push_back(
                Text(centre, plotBottom + 15, p.label, kLabelSize, kInk, Shape::Anchor::Middle));
        } else {
            // Anchored by its end and read upwards, the label finishes just under the plot, so
            // labels of different lengths line up at the top.
            pic.shapes.push_back(Text(centre + kLabelSize * 0.36, plotBottom + 6, p.label,
                                      kLabelSize, kInk, Shape::Anchor::End, true));
        }
    }
    // The axes come last so that bars and grid lines do not cover them.
    pic.shapes.push_back(Line(left, zero, right, zero, kInk));
    pic.shapes.push_back(Line(left, plotTop, left, plotBottom, kInk));
}

// Six hex digits from the highest down, leading zeros kept: 0x1f77b4 gives "#1f77b4". Bits above
// the lower 24 are ignored.
std::string Colour(std::uint32_t c) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s = "#";
    for (int shift = 20; shift >= 0; shift -= 4) {
        s += kHex[(c >> shift) & 0xf];
    }
    return s;
}

std::string Px(double v) {
    return FixedText(v, 1);
}

// The figures per day (per month) summed per period of the unit.
std::map<std::int64_t, Sum> Grouped(const std::map<std::int64_t, Sum>& perDay, Unit unit) {
    std::map<std::int64_t, Sum> periods;
    for (const auto& [day, sum] : perDay) {
        Sum& s = periods[KeyOf(unit, day)];
        s.distance += sum.distance;
        s.fuel += sum.fuel;
        // Must run before rows is added to: zero rows mark the first day of the period. A written
        // consumption thus lasts only if the period holds one day that itself had one row.
        s.written = s.rows == 0 ? sum.written : std::nullopt;
        s.rows += sum.rows;
    }
    return periods;
}

}  // namespace

// Periods come out in order of time because the maps are sorted by key, and those without rows are
// not in the maps, so they leave no gap in the chart. An empty selection gives no periods and the
// finest unit.
ChartData BuildChart(Kind kind, const Selection& rows) {
    ChartData c;
    c.kind = kind;
    const Unit finest = kind == Kind::Months ? Unit::Month : Unit::Day;
    // The figures per day (per month for months), in order; each refuel's
    // own only while they may still be drawn one by one.
    std::map<std::int64_t, Sum> perDay;
    std::map<std::int64_t, std::vector<Bar>> refuels;
    for (const Entry* e : rows) {
        const auto day = DayOf(kind, e->row);
        if (!day) {
            ++c.unplaced;
            continue;
        }
        ++c.rows;
        perDay[*day].Add(e->row);
        // Past kMaxBars refuels the unit Day is ruled out below, so the bars kept so far are not
        // used and collecting more would only cost memory.
        if (kind == Kind::Tanks && c.rows <= kMaxBars) {
            Sum one;
            one.Add(e->row);
            refuels[*day].push_back(one.AsBar());
        }
    }
    const std::map<std::int64_t, Sum> finestPeriods = Grouped(perDay, finest);
    for (const auto& [key, sum] : finestPeriods) {
        c.summed += sum.rows > 1;
    }
    c.finest = finestPeriods.size();
    // Starts at the finest unit and relies on Unit being declared from fine to coarse. Each try
    // groups the days anew and not the previous unit's sums, since a week can lie in two months:
    // that of 29.04.2024 holds days of April and May.
    for (Unit unit = finest;; unit = static_cast<Unit>(static_cast<int>(unit) + 1)) {
        const std::map<std::int64_t, Sum> periods =
            unit == finest ? finestPeriods : Grouped(perDay, unit);
        const bool sideBySide = kind == Kind::Tanks && unit == Unit::Day;
        // Refuels side by side need a bar each, so rows count here and not days: 61 refuels on 40
        // days are too many and go on to weeks.
        const std::size_t bars = sideBySide ? c.rows : periods.size();
        // Year is accepted whatever its count, as no coarser unit follows; this also ends the
        // loop.
        if (bars <= kMaxBars || unit == Unit::Year) {
            c.unit = unit;
            for (const auto& [key, sum] : periods) {
                Period p;
                p.label = LabelOf(unit, key);
                p.rows = sum.rows;
                if (sideBySide) {
                    // The keys match because the key of Unit::Day is the day itself, and the list
                    // is complete because this unit is taken only with at most kMaxBars rows.
                    p.bars = refuels[key];
                } else {
                    p.bars.push_back(sum.AsBar());
                }
                c.periods.push_back(std::move(p));
            }
            break;
        }
    }
    return c;
}

// One pass over the input, so the & of an entity just written is not escaped again. The apostrophe
// stays as it is: attributes holding this text must stand in double quotes, as in SvgOf. Bytes of
// UTF-8 characters beyond ASCII pass unchanged.
std::string MarkupEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

// Adds a rough width per kind of character, in parts of the font size, so the layout needs no font
// and is the same for SVG and PNG. Panel decides by it whether labels are level, upright or left
// out.
double TextWidth(const std::string& text, double size) {
    double em = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        // UTF-8 continuation bytes have the form 10xxxxxx; skipping them counts a character once,
        // at its first byte.
        if ((ch & 0xC0) == 0x80) {
            continue;  // within a character
        }
        if (ch >= '0' && ch <= '9') {
            em += 0.64;
        } else if (ch == '.' || ch == ',' || ch == ':' || ch == ' ' || ch == ';') {
            em += 0.34;
        } else if (ch == '-') {
            em += 0.37;
        } else if (ch == 'W' || ch == 'M' || ch == 'm' || ch == 'w') {
            em += 1.0;
        } else if (ch >= 'A' && ch <= 'Z') {
            em += 0.8;
        } else {
            em += 0.72;
        }
    }
    return em * size;
}

Picture LayOut(const ChartData& c, double width, double height) {
    Picture pic;
    pic.width = width;
    pic.height = height;
    // Must be the same choice as in BuildChart, or HowDrawn would report a grouping that did not
    // take place.
    const Unit finest = c.kind == Kind::Months ? Unit::Month : Unit::Day;
    const QString notes = HowDrawn(c, finest, c.finest);
    pic.title = U8(UnitTitle(c.kind, c.unit, true)) + "; " + U8(UnitTitle(c.kind, c.unit, false));
    // The notes on grouping hold for both panels and stand in the upper one; a panel adds its own
    // note on values left out. Each has its own scale.
    Panel(pic, c, true, 0, height / 2, notes);
    Panel(pic, c, false, height / 2, height / 2, QString());
    return pic;
}

std::string SvgOf(const Picture& pic, bool forPage) {
    std::string out;
    // A guess at the size that saves regrowing; a longer text still fits, as the string grows.
    out.reserve(256 + pic.shapes.size() * 96);
    if (!forPage) {
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    }
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Px(pic.width) + " " +
           Px(pic.height) + "\"";
    // Without width and height the element takes its size from its box, while the viewBox keeps
    // the proportions.
    if (!forPage) {
        out += " width=\"" + Px(pic.width) + "\" height=\"" + Px(pic.height) + "\"";
    }
    out += " role=\"img\" aria-label=\"";
    out += MarkupEscaped(pic.title);
    out +=
        "\" font-family=\"DejaVu Sans, Liberation Sans, Arial, sans-serif\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    for (const Shape& s : pic.shapes) {
        switch (s.type) {
            case Shape::Type::Rect:
                out += "<rect x=\"" + Px(s.x) + "\" y=\"" + Px(s.y) + "\" width=\"" + Px(s.w) +
                       "\" height=\"" + Px(s.h) + "\" fill=\"" + Colour(s.colour) + "\"/>\n";
                break;
            case Shape::Type::Line:
                out += "<line x1=\"" + Px(s.x) + "\" y1=\"" + Px(s.y) + "\" x2=\"" + Px(s.x + s.w) +
                       "\" y2=\"" + Px(s.y + s.h) + "\" stroke=\"" + Colour(s.colour) +
                       "\" stroke-width=\"1\"/>\n";
                break;
            case Shape::Type::Text: {
                // Indexed by Shape::Anchor, so the order must be that of the enum.
                static constexpr const char* kAnchor[] = {"start", "middle", "end"};
                out += "<text x=\"" + Px(s.x) + "\" y=\"" + Px(s.y) + "\" font-size=\"" +
                       Px(s.size) + "\" fill=\"" + Colour(s.colour) + "\"";
                if (s.anchor != Shape::Anchor::Start) {
                    out +=
                        std::string(" text-anchor=\"") + kAnchor[static_cast<int>(s.anchor)] + "\"";
                }
                if (s.bold) {
                    out += " font-weight=\"bold\"";
                }
                if (s.vertical) {
                    // Turned about the text's own anchor point, so x and y mean the same for
                    // upright and level text.
                    out += " transform=\"rotate(-90 " + Px(s.x) + " " + Px(s.y) + ")\"";
                }
                out += ">";
                out += MarkupEscaped(s.text);
                out += "</text>\n";
                break;
            }
        }
    }
    out += "</svg>\n";
    return out;
}

}  // namespace tb::logreport
