// SPDX-License-Identifier: GPL-3.0-or-later
// The two-trip build's logic: its dispatch entries over the shared table, its
// own trip update cycle (the fuel count falls back on the server's fuel
// counter when the rate cannot be integrated), its start-up and "Сохранить".
// No Qt: the window takes these through BoardVariant.
#pragma once

#include "board.h"
#include "dispatch.h"

namespace tb {

// The shared table with ids 1, 11, 84 and 132 replaced.
DispatchTable TwoTripDispatch();

// Six accumulators (no trips C and D); every increment is computed afresh,
// written whatever its sign, and shown only when it is not 0.
void TwoTripUpdateTrips(BoardState& state, BoardEnv& env);

// CmdSave, then Subscribe; the window keeps its designed size.
void TwoTripFormCreate(Board& board);
// CmdSave only: this cycle keeps no increments to reset.
void TwoTripButton1Click(Board& board);

BoardVariant TwoTripVariant();

}  // namespace tb
