// SPDX-License-Identifier: GPL-3.0-or-later
// The two-trip build's start-up and "Сохранить", and the variant that puts
// its pieces into the shared window logic.
#include "commands.h"
#include "two_trip.h"

namespace tb {

void TwoTripFormCreate(Board& board) {
    board.env.link.SendServerCommand(CmdSave, 0);
    board.Subscribe();
}

void TwoTripButton1Click(Board& board) {
    board.env.link.SendServerCommand(CmdSave, 0);
}

BoardVariant TwoTripVariant() {
    BoardVariant v;
    v.dispatch = TwoTripDispatch();
    v.updateTrips = &TwoTripUpdateTrips;
    v.formCreate = &TwoTripFormCreate;
    v.button1Click = &TwoTripButton1Click;
    return v;
}

}  // namespace tb
