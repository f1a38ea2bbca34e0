// The bar chart of tripboard-log: consumption per day, month or tank above,
// distance per day, month or tank below, drawn with Qt Charts into a PNG.
#pragma once

#include <string>
#include <vector>

#include "logbook_row.h"
#include "report.h"

namespace tb::logreport {

// Needs a QApplication. Throws logbook::LogbookError when the file cannot be
// written.
void DrawChart(const std::string& path, Kind kind, const std::vector<logbook::LogRow>& rows);

}  // namespace tb::logreport
