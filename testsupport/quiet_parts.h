// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-ins for the window and the server that take everything and show or
// send nothing, for drives and benchmarks that only look at the store. The
// quiet report turns an error report into an exception, so a failing cycle
// is not mistaken for a fast one.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "display_fields.h"
#include "error_report.h"
#include "server_link.h"

namespace tb::test {

class QuietDisplay : public DisplayFields {
  public:
    void SetText(std::string_view, std::string_view) override {}
    void SetBarPosition(std::string_view, std::int32_t) override {}
    void SetBarColor(std::string_view, std::uint32_t) override {}
    void SetVisible(std::string_view, bool) override {}
    void ClearSeries(std::string_view) override {}
    void AddSeriesPoint(std::string_view, double, double, std::uint32_t) override {}
    void SetChartColor(std::string_view, std::uint32_t) override {}
    std::uint32_t WindowColor() override { return 0; }
    void MoveWindow(int, int) override {}
    void SetWindowSize(int, int) override {}
    std::uint32_t WindowHandle() override { return 1; }
};

class QuietLink : public ServerLink {
  public:
    void SendServerCommand(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t) override {}
};

class QuietReport : public ErrorReport {
  public:
    void Show(std::string_view message) override { throw std::runtime_error(std::string(message)); }
};

}  // namespace tb::test
