// SPDX-License-Identifier: GPL-3.0-or-later
#include "html.h"

#include "texts.h"

namespace tb::logreport {

namespace {

// Renders a filled Page as one HTML document held in a single string. HtmlOf writes the head with
// the style sheet, then the title, subtitle, notices, tables, verdict and charts in that order,
// and gives each table to TableHtml, which appends to the same string. Texts from the page and the
// translations pass through MarkupEscaped before they are joined to tags, while the chart markup
// from SvgOf goes in as it comes.
constexpr const char* kStyle = R"(
:root { color-scheme: light; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; color: #222;
  background: #fff; margin: 0 auto; max-width: 1100px; padding: 12px; line-height: 1.35; }
h1 { font-size: 1.45em; margin: .2em 0; }
h2 { font-size: 1.15em; margin: 1.4em 0 .4em; border-bottom: 1px solid #ccc; }
p { margin: .3em 0; }
.sub { color: #555; overflow-wrap: anywhere; }
.notice { background: #fff4e0; border-left: 4px solid #d98b00; padding: .4em .7em; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; font-size: .9em; margin: .3em 0; }
th, td { padding: .25em .6em; border-bottom: 1px solid #e3e3e3; text-align: left;
  white-space: nowrap; }
th { background: #f2f2f2; }
.n { text-align: right; font-variant-numeric: tabular-nums; }
tr.marked td { background: #fff4e0; }
td.remark { white-space: normal; min-width: 16em; color: #7a4100; }
figure { margin: .8em 0; }
figure svg { display: block; width: 100%; height: auto; min-width: 760px; }
@media (max-width: 640px) {
  body { padding: 6px; }
  table { font-size: .8em; }
}
@media print {
  @page { size: A4; margin: 12mm; }
  body { max-width: none; padding: 0; font-size: 9pt; }
  .scroll { overflow: visible; }
  figure svg { min-width: 0; }
  h2 { break-after: avoid; }
  figure { break-inside: avoid; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; }
  th, td { white-space: normal; padding: .15em .4em; }
}
)";


// The remark column is known only by its header text, so the caller has to pass the same
// translated words that TableOf appends. A table without rows gets its heading and a "(none)"
// line, with no header row.
void TableHtml(std::string& out, const Table& t, const std::string& remarkHeader) {
    out += "<h2>" + MarkupEscaped(t.title) + "</h2>\n";
    if (t.rows.empty()) {
        out += "<p class=\"sub\">" + MarkupEscaped(U8(Texts::tr("(none)"))) + "</p>\n";
        return;
    }
    const std::vector<bool> numeric = NumericColumns(t);
    const bool remarks = !t.header.empty() && t.header.back() == remarkHeader;
    out += "<div class=\"scroll\"><table>\n<thead><tr>";
    for (std::size_t c = 0; c < t.header.size(); ++c) {
        out += numeric[c] ? "<th class=\"n\">" : "<th>";
        out += MarkupEscaped(t.header[c]) + "</th>";
    }
    out += "</tr></thead>\n<tbody>\n";
    for (const auto& row : t.rows) {
        // TableOf gives rows without a remark an empty last cell, so only a filled one marks the
        // row.
        const bool marked = remarks && !row.empty() && !row.back().empty();
        out += marked ? "<tr class=\"marked\">" : "<tr>";
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Compared with the header's length, not the row's, so a short row does not get its
            // last cell styled as a remark.
            const bool last = remarks && c + 1 == t.header.size();
            // The remark test comes first because a remark column could also count as numeric. The
            // bound on c covers rows longer than the header.
            out += last                               ? "<td class=\"remark\">"
                   : c < numeric.size() && numeric[c] ? "<td class=\"n\">"
                                                      : "<td>";
            out += MarkupEscaped(row[c]) + "</td>";
        }
        out += "</tr>\n";
    }
    out += "</tbody></table></div>\n";
}

}  // namespace

std::string HtmlOf(const Page& page) {
    const std::string title = U8(Texts::tr("Logbook report"));
    // Must stay the same source text as in TableOf, or marked rows lose their highlight.
    const std::string remarkHeader = U8(Texts::tr("remark on the time"));
    std::string out;
    out += "<!DOCTYPE html>\n<html lang=\"" + MarkupEscaped(page.language) + "\">\n<head>\n";
    out += "<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + MarkupEscaped(title) + "</title>\n<style>" + std::string(kStyle) +
           "</style>\n</head>\n<body>\n";
    out += "<h1>" + MarkupEscaped(title) + "</h1>\n";
    out += "<p class=\"sub\">" + MarkupEscaped(page.subtitle) + "</p>\n";
    for (const std::string& n : page.notices) {
        out += "<p class=\"notice\">" + MarkupEscaped(n) + "</p>\n";
    }
    TableHtml(out, page.now, remarkHeader);
    for (const Table& t : page.tables) {
        TableHtml(out, t, remarkHeader);
    }
    TableHtml(out, page.calibration, remarkHeader);
    out += "<p>" + MarkupEscaped(page.verdict) + "</p>\n";
    if (!page.charts.empty()) {
        out += "<h2>" + MarkupEscaped(U8(Texts::tr("Charts"))) + "</h2>\n";
    }
    for (const Picture& p : page.charts) {
        // The style sheet keeps a drawing at least 760px wide, so on a phone the scroll class lets
        // the figure move sideways inside the page. The flag is true here and false for the .svg
        // file that Run writes.
        out += "<figure class=\"scroll\">\n" + SvgOf(p, true) + "</figure>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace tb::logreport
