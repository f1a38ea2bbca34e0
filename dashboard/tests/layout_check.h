// Holds a live window against the layout table it was built from.
#pragma once

namespace tb {
class FormView;
}

namespace tb::test {

// Every control of the table: its name, visibility and place; a text field's
// text, face, size to its text, anchored edge and fill; a bar's range,
// position and orientation; a button's caption; a chart's title and settings.
void ExpectWindowMatchesTable(FormView& form);

}  // namespace tb::test
