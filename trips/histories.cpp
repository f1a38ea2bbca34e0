// SPDX-License-Identifier: GPL-3.0-or-later
// The two rolling twenty-sample charts and the average of the recent
// short-term consumption, advanced at the end of every trip update cycle.
#include <cstddef>

#include "board.h"
#include "number_text.h"

namespace tb {

namespace {

constexpr std::size_t kSamples = 20;
constexpr double kPointSpacing = 3;

// Slots 1-20, 20 the newest: every sample moves one slot older.
template <class Slots>
void ShiftOlder(Slots& slots) {
    for (std::size_t i = 1; i < kSamples; ++i) {
        slots[i] = slots[i + 1];
    }
}

template <class Slots>
void Redraw(DisplayFields& display, std::string_view series, const Slots& slots) {
    for (std::size_t i = 1; i <= kSamples; ++i) {
        display.AddSeriesPoint(series, kPointSpacing * static_cast<double>(i), slots[i], kBlue);
    }
}

}  // namespace

void AdvanceHistories(BoardState& state, DisplayFields& display) {
    auto& rate = state.histories.RateHistory;
    ShiftOlder(rate);
    rate[kSamples] = ToFloat(state.live.FuelRateText);
    display.ClearSeries("Series2");
    Redraw(display, "Series2", rate);

    double sum = 0;
    double count = 0;
    auto& consumption = state.histories.ConsumptionHistory;
    ShiftOlder(consumption);
    consumption[kSamples] = ToFloat(state.live.ShortTermText);
    for (std::size_t i = 1; i <= kSamples; ++i) {
        sum += consumption[i];
        if (consumption[i] != 0) {
            count += 1;
        }
    }
    // Stretches at standstill hold zeros: they do not lower the average.
    if (count == 0) {
        display.SetText("Label50", state.live.ShortTermText);
    } else {
        display.SetText("Label50", Fixed2(sum / count));
    }

    display.ClearSeries("Series1");
    display.SetChartColor("Chart1", display.WindowColor());
    Redraw(display, "Series1", consumption);
}

}  // namespace tb
