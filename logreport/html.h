// SPDX-License-Identifier: GPL-3.0-or-later
// tripboard-log --html: the report as one page for a browser, whole in one
// file (its styles in it, its charts inline SVG, no script, nothing fetched),
// laid out for a phone's narrow screen as for a wide one and printed on A4.
#pragma once

#include <string>
#include <vector>

#include "chart.h"
#include "report.h"

namespace tb::logreport {

struct Page {
    std::string language = "en";       // of the texts, for the page's lang
    std::string subtitle;              // the files and the range reported on
    std::vector<std::string> notices;  // said above the tables (no resets yet, marked rows)
    Table now;                         // the store's sections and the tank
    std::vector<Table> tables;         // days, months, tanks, trips
    Table calibration;
    std::string verdict;
    std::vector<Picture> charts;
};

std::string HtmlOf(const Page& page);

}  // namespace tb::logreport
