// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's run: waits for a dashboard to register, then publishes the
// drive moment by moment at the chosen time scale until it is told to stop.
#pragma once

#include "sim_options.h"

namespace tb::sim {

// Returns the process exit status; failures are reported on standard error.
int RunSim(const SimOptions& options);

}  // namespace tb::sim
