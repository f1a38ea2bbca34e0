#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The long runs of the real dashboard (offscreen) against the real simulator:
# a drive of SOAK_RECORDS records (default 1 000 000) at the top time scale,
# SOAK_KILLS (default 100) SIGKILLs of the dashboard at random moments of a
# drive, the simulator killed and restarted mid-drive, and a server that
# misbehaves; then the logbook's kill run with LOGBOOK_KILLS (default 1000)
# kills. Prints the figures; exit status 0 when every run held.
#   scripts/soak.sh [builddir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cmake --build "$build" --target tripboard-soak logbook_kill_tests
"$build/soak/tripboard-soak" \
  --sim "$build/sim/tarmolink-sim" --dashboard "$build/programs/tripboard" \
  --records "${SOAK_RECORDS:-1000000}" --kills "${SOAK_KILLS:-100}" ${SOAK_ONLY:+--only "$SOAK_ONLY"}
LOGBOOK_KILLS="${LOGBOOK_KILLS:-1000}" "$build/logbook/tests/logbook_kill_tests"
