#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Instructions per record of the plain window (offscreen) on the moving drive
# of bench_drive: tarmolink-sim at speed 1 drives tripboard run under
# callgrind; the counters are zeroed after a warm-up and dumped after a
# measured spell, and the records answered in that spell (from the
# simulator's trace) divide the instructions. Prints the total, the records,
# the instructions per record and the top functions inclusive of callees.
#   bench/callgrind_records.sh [builddir] [seconds] [tripboard options...]
# CALLGRIND_PLATFORM=xcb (under xvfb-run) counts the X client's work too.
# E.g. `bench/callgrind_records.sh build 20 --scale=0.78125` for the window
# --fit gives on an 800 x 480 screen.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-20}
shift $(($# < 2 ? $# : 2))
warm=${CALLGRIND_WARMUP:-15}
private=$(mktemp -d "${TMPDIR:-/tmp}/tripboard-callgrind-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [[ -n "${CALLGRIND_KEEP:-}" ]] || rm -rf "$private"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$private/runtime" XDG_DATA_HOME="$private/data" QT_QPA_PLATFORM=${CALLGRIND_PLATFORM:-offscreen}
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"

# The moving drive of bench_drive: speeds up and brakes every four seconds.
speeds=(60 25 80 40 95 30 70 15)
{
  echo "ambient 20"
  echo "codes 0301:02"
  for ((t = 0; t < warm + seconds + 120; t += 4)); do echo "drive 4 ${speeds[$(((t / 4) % 8))]}"; done
} >"$private/moving.txt"

"$build/sim/tarmolink-sim" --speed 1 --quiet --trace "$private/trace" --scenario "$private/moving.txt" &
pids+=($!)
for _ in $(seq 100); do [[ -e "$XDG_RUNTIME_DIR/copydata" ]] && break; sleep 0.1; done
valgrind --tool=callgrind --callgrind-out-file="$private/cg.%p" "$build/programs/tripboard" "$@" \
  >"$private/tripboard.log" 2>&1 &
tb=$!
pids+=($tb)
sleep "$warm"
answered() { awk '$2 > 0' "$private/trace" | wc -l; }
callgrind_control -z "$tb" >/dev/null
n0=$(answered)
sleep "$seconds"
callgrind_control -d "$tb" >/dev/null
n1=$(answered)
sleep 1
dump=$(ls "$private"/cg.*.1 | head -1)
total=$(grep -m1 '^summary:' "$dump" | awk '{print $2}')
records=$((n1 - n0))
echo "callgrind: tripboard ${*:-(plain window)}, moving drive, ${seconds} s after ${warm} s of warm-up"
echo "instructions $total, records answered $records, instructions per record $((total / (records > 0 ? records : 1)))"
callgrind_annotate --inclusive=yes "$dump" 2>/dev/null | sed -n '1,60p' | grep -E '^ *[0-9,]+ ' | head -${CALLGRIND_TOP:-40}
