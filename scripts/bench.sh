#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark of a build and prints its ratio against its floor or
# peer, measured in the same run. The window runs under the display when
# there is one, else under a virtual X server (xvfb-run), else offscreen only,
# which is said loudly. Every file the runs make goes into a private folder
# that is removed at the end.
#   scripts/bench.sh [builddir]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)

if [[ -z "${DISPLAY:-}" && -z "${TRIPBOARD_BENCH_XVFB:-}" ]] && command -v xvfb-run >/dev/null; then
  export TRIPBOARD_BENCH_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x600x24" "$0" "$build"
fi

private=$(mktemp -d "${TMPDIR:-/tmp}/tripboard-bench-run-XXXXXX")
trap 'rm -rf "$private"' EXIT
export TMPDIR="$private"
if [[ -z "${XDG_RUNTIME_DIR:-}" || ! -d "${XDG_RUNTIME_DIR:-}" ]]; then
  export XDG_RUNTIME_DIR="$private/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "bench: $(uname -srm), $(nproc) processors ($cpu), load average $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ -n "${DISPLAY:-}" && -n "${TRIPBOARD_BENCH_XVFB:-}" ]]; then
  echo "bench: window platform xcb on a virtual X server (Xvfb, DISPLAY=$DISPLAY)"
elif [[ -n "${DISPLAY:-}" ]]; then
  echo "bench: window platform xcb on DISPLAY=$DISPLAY"
else
  echo "bench: NO DISPLAY and no xvfb-run (package xvfb): the window runs offscreen only"
fi

shopt -s nullglob
found=0
for b in "$build"/bench/bench_*; do
  [[ -x "$b" && -f "$b" ]] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[[ $found -eq 1 ]] || echo "bench: no benchmarks built"
echo "bench: load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"

left=$(find "$private" -mindepth 1 -not -path "$XDG_RUNTIME_DIR" -not -path "$XDG_RUNTIME_DIR/*" | head -5)
if [[ -n "$left" ]]; then
  echo "bench: files left behind by a benchmark (removed now):"
  echo "$left"
else
  echo "bench: nothing left behind"
fi
