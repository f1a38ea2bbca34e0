// SPDX-License-Identifier: GPL-3.0-or-later
// The display-field model: every operation the logic performs on the main
// window, with controls named as on the screen ("Label23", "ProgressBar1",
// "Series1", "Chart1"). Texts are Windows-1251.
#pragma once

#include <cstdint>
#include <string_view>

namespace tb {

// Colours are 0x00BBGGRR.
inline constexpr std::uint32_t kRed = 0x000000FF;
inline constexpr std::uint32_t kBlue = 0x00FF0000;

class DisplayFields {
public:
    virtual ~DisplayFields() = default;
    virtual void SetText(std::string_view field, std::string_view text) = 0;
    // The bar clamps the position to its range.
    virtual void SetBarPosition(std::string_view bar, std::int32_t position) = 0;
    virtual void SetBarColor(std::string_view bar, std::uint32_t color) = 0;
    virtual void SetVisible(std::string_view field, bool visible) = 0;
    virtual void ClearSeries(std::string_view series) = 0;
    virtual void AddSeriesPoint(std::string_view series, double x, double y,
                                std::uint32_t color) = 0;
    virtual void SetChartColor(std::string_view chart, std::uint32_t color) = 0;
    virtual std::uint32_t WindowColor() = 0;
    virtual void MoveWindow(int left, int top) = 0;
    virtual void SetWindowSize(int width, int height) = 0;
    virtual std::uint32_t WindowHandle() = 0;
    // Told when the link is found lost (the watchdog) or up (a record came),
    // just before the status field says so. Nothing by default: a layer beside
    // the core that follows the link's state takes it here.
    virtual void LinkStateChanged(bool /*up*/) {}
};

}  // namespace tb
