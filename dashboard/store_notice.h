// SPDX-License-Identifier: GPL-3.0-or-later
// The store's notices (a hand-edited value that did not convert is about to
// be overwritten, and where the file as it was is kept) shown in a window
// that does not hold anything up: a box that is not modal, so records go on
// being handled and answered while it is open. It has the dialogs' own frame
// and follows the window's scale, palette and place.
#pragma once

#include <QString>

class QWidget;

namespace tb {

// From now on every notice of the store opens such a box over `window`,
// titled with the program's name.
void ShowStoreNoticesOver(QWidget* window, const QString& title);

}  // namespace tb
