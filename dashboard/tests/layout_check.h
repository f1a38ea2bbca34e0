// SPDX-License-Identifier: GPL-3.0-or-later
// Holds a live window against the layout table it was built from.
#pragma once

#include <QString>

namespace tb {
class FormView;
}

namespace tb::test {

// Every control of the table: its name, visibility and place; a text field's
// text, face, size to its text, anchored edge and fill; a bar's range,
// position and orientation; a button's caption; a chart's title and settings.
void ExpectWindowMatchesTable(FormView& form);

// The window as a program shows it at start-up, before any record: saved to
// the artifacts as fileName; every placeholder of '*' fills the box the
// table gives it, and the charts show nothing but themselves.
void ExpectStartUpScreenKeepsTheChartsClear(FormView& form, const QString& fileName);

}  // namespace tb::test
