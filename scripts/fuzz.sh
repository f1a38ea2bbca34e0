#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target of a fuzz build for the given seconds on its kept corpus.
set -euo pipefail
build=${1:?fuzz build dir}
seconds=${2:-60}
shopt -s nullglob
found=0
for target in "$build"/fuzz/fuzz_*; do
  [[ -x "$target" && -f "$target" ]] || continue
  found=1
  name=$(basename "$target")
  corpus="fuzz/corpus/${name#fuzz_}"
  mkdir -p "$corpus"
  work=$(mktemp -d)
  echo "fuzz: $name for ${seconds}s (corpus $corpus)"
  "$target" -max_total_time="$seconds" -print_final_stats=1 "$work" "$corpus" 2>&1 | tail -n 3
  rm -rf "$work"
done
if [[ $found -eq 0 ]]; then
  echo "fuzz: no fuzz targets in $build/fuzz (configure with -DTRIPBOARD_FUZZ=ON and build)" >&2
  exit 1
fi
