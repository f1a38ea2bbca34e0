// SPDX-License-Identifier: GPL-3.0-or-later
// The display-field model as the logic reaches it: every operation goes to a
// target, the window itself unless a layer beside the core (a palette, marks)
// puts itself in between and passes the operations on.
#pragma once

#include "display_fields.h"

namespace tb {

class DisplayRelay : public DisplayFields {
  public:
    explicit DisplayRelay(DisplayFields& window) : window_(window), target_(&window) {}

    DisplayFields& Window() { return window_; }
    // null: straight to the window again.
    void SetTarget(DisplayFields* target) { target_ = target ? target : &window_; }

    void SetText(std::string_view field, std::string_view text) override {
        target_->SetText(field, text);
    }
    void SetBarPosition(std::string_view bar, std::int32_t position) override {
        target_->SetBarPosition(bar, position);
    }
    void SetBarColor(std::string_view bar, std::uint32_t color) override {
        target_->SetBarColor(bar, color);
    }
    void SetVisible(std::string_view field, bool visible) override {
        target_->SetVisible(field, visible);
    }
    void ClearSeries(std::string_view series) override { target_->ClearSeries(series); }
    void AddSeriesPoint(std::string_view series, double x, double y, std::uint32_t color) override {
        target_->AddSeriesPoint(series, x, y, color);
    }
    void SetChartColor(std::string_view chart, std::uint32_t color) override {
        target_->SetChartColor(chart, color);
    }
    std::uint32_t WindowColor() override { return target_->WindowColor(); }
    void MoveWindow(int left, int top) override { target_->MoveWindow(left, top); }
    void SetWindowSize(int width, int height) override { target_->SetWindowSize(width, height); }
    std::uint32_t WindowHandle() override { return target_->WindowHandle(); }
    void LinkStateChanged(bool up) override { target_->LinkStateChanged(up); }

  private:
    DisplayFields& window_;
    DisplayFields* target_;
};

}  // namespace tb
