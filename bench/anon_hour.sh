#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Anonymous memory of the plain window after an hour's drive against after a
# minute's: tarmolink-sim drives the moving drive of bench_drive (the car
# speeds up and brakes every four seconds) at N drive seconds per second
# into the real tripboard (offscreen, or ANON_QPA=xcb under a display);
# RssAnon and VmRSS are read from /proc at one minute and at each ten
# minutes of drive time. A soak figure, not a test.
#   bench/anon_hour.sh [builddir] [speed]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
speed=${2:-60}
private=$(mktemp -d "${TMPDIR:-/tmp}/tripboard-anon-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$private"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$private/runtime" XDG_DATA_HOME="$private/data" QT_QPA_PLATFORM="${ANON_QPA:-offscreen}"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"
speeds=(60 25 80 40 95 30 70 15)
{
  echo "ambient 20"
  echo "codes 0301:02"
  for ((t = 0; t < 3700; t += 4)); do echo "drive 4 ${speeds[$(((t / 4) % 8))]}"; done
} >"$private/moving.txt"

"$build/sim/tarmolink-sim" --speed "$speed" --quiet --trace "$private/trace" \
  --summary "$private/summary" --scenario "$private/moving.txt" &
sim=$!
pids+=($sim)
for _ in $(seq 100); do [[ -e "$XDG_RUNTIME_DIR/copydata" ]] && break; sleep 0.1; done
"$build/programs/tripboard" >"$private/tripboard.log" 2>&1 &
tb=$!
pids+=($tb)
# The drive starts when the dashboard has registered: its first record.
for _ in $(seq 200); do [[ -s "$private/trace" ]] && break; sleep 0.05; done
start=$(date +%s.%N)
kb() { awk -v f="$1:" '$1 == f {print $2}' "/proc/$tb/status"; }
at() { # drive seconds
  local wall
  wall=$(awk -v s="$start" -v d="$1" -v n="$speed" 'BEGIN {printf "%.3f", s + d / n}')
  while awk -v w="$wall" -v now="$(date +%s.%N)" 'BEGIN {exit !(now < w)}'; do sleep 0.05; done
}
echo "anon: moving drive at --speed $speed, tripboard plain window, platform $QT_QPA_PLATFORM"
at 60
anon1=$(kb RssAnon)
echo "drive 1 min: RssAnon ${anon1} kB, VmRSS $(kb VmRSS) kB"
for m in 10 20 30 40 50 60; do
  at $((m * 60))
  echo "drive $m min: RssAnon $(kb RssAnon) kB, VmRSS $(kb VmRSS) kB"
done
anon60=$(kb RssAnon)
kill "$sim"
wait "$sim" 2>/dev/null || true
echo "simulator at the end: $(tr '\n' ' ' <"$private/summary")"
echo "records sent $(wc -l <"$private/trace"), answered 1 by tripboard $(awk '$4 == 1' "$private/trace" | wc -l)"
echo "anonymous memory after an hour - after a minute = $((anon60 - anon1)) kB (target 1024 kB or less)"
