#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main job: the simulated telemetry server with its built-in drive and the
# dashboard against it. With a display it runs until the dashboard is closed;
# without one it runs both under a virtual X server for a short drive, writes
# a screenshot to artifacts/run-screenshot.png and stops.
#   scripts/run.sh [builddir]
# RUN_PROGRAM=tripboard-ab runs the two-trip build instead.
# Headless tuning: RUN_SECONDS (default 20) and RUN_SPEED (default 3; the
# dashboard counts fuel in thousandths of a litre per engine second of wall
# time, so above about 3x it counts almost none).
# RUN_SCENARIO=midnight drives the simulator's midnight drive with the
# dashboard's clock (through faketime) ten seconds before midnight on this
# month's last day, on a store of its own, then prints tripboard-log's report
# of the logbook it wrote and draws artifacts/logbook-chart.png.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
sim="$build/sim/tarmolink-sim"
dashboard="$build/programs/${RUN_PROGRAM:-tripboard}"
grab="$build/sim/tripboard-screenshot"
for program in "$sim" "$dashboard" "$grab"; do
  if [[ ! -x "$program" ]]; then
    echo "run: $program is missing; build first (make build)" >&2
    exit 1
  fi
done

pids=()
private=""
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [[ -n "$private" ]]; then rm -rf "$private"; fi
}
trap cleanup EXIT

# A private runtime folder (and data folder) only where the user has none.
if [[ -z "${XDG_RUNTIME_DIR:-}" || ! -d "${XDG_RUNTIME_DIR:-}" ]]; then
  private=$(mktemp -d "${TMPDIR:-/tmp}/tripboard-run-XXXXXX")
  chmod 700 "$private"
  export XDG_RUNTIME_DIR="$private/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
# The home can keep the store when its folder can be made there (root passes
# every -w test, also on a read-only file system).
home_keeps_store() {
  [[ -n "${HOME:-}" ]] && (umask 077 && mkdir -p "$HOME/.local/share/tripboard") 2>/dev/null
}
if [[ -z "${XDG_DATA_HOME:-}" ]] && ! home_keeps_store; then
  [[ -n "$private" ]] || { private=$(mktemp -d "${TMPDIR:-/tmp}/tripboard-run-XXXXXX"); chmod 700 "$private"; }
  export XDG_DATA_HOME="$private/data"
  mkdir -m 700 "$XDG_DATA_HOME"
fi

# The midnight drive moves the dashboard's clock (libfaketime, preloaded so
# the dashboard keeps its own process): never on the user's own store.
midnight=0
dashboard_env=()
if [[ "${RUN_SCENARIO:-}" == midnight ]]; then
  midnight=1
  faketime_lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1 || true)
  if [[ -z "$faketime_lib" ]]; then
    echo "run: RUN_SCENARIO=midnight needs libfaketime (package faketime); run scripts/setup.sh" >&2
    exit 1
  fi
  eve="$(date -d "$(date +%Y-%m-01) +1 month -1 day" +%Y-%m-%d) 23:59:50"
  dashboard_env=(LD_PRELOAD="$faketime_lib" FAKETIME="@$eve" FAKETIME_DONT_FAKE_MONOTONIC=1)
  if [[ -z "${TRIPBOARD_RUN_DATA:-}" ]]; then
    [[ -n "$private" ]] || { private=$(mktemp -d "${TMPDIR:-/tmp}/tripboard-run-XXXXXX"); chmod 700 "$private"; }
    export XDG_DATA_HOME="$private/data" TRIPBOARD_RUN_DATA=1
    mkdir -m 700 "$XDG_DATA_HOME"
  fi
elif [[ -n "${RUN_SCENARIO:-}" ]]; then
  echo "run: unknown RUN_SCENARIO '${RUN_SCENARIO}' (midnight is the one there is)" >&2
  exit 1
fi

# What the midnight drive left in the logbook.
report_logbook() {
  [[ $midnight -eq 1 ]] || return 0
  local chart="$root/artifacts/logbook-chart.png"
  mkdir -p "$root/artifacts"
  "$build/logreport/tripboard-log" || true
  if "$build/logreport/tripboard-log" --days --chart "$chart" >/dev/null; then
    echo "run: chart of the logbook's days: $chart"
  fi
}

scenario_args=()
[[ $midnight -eq 1 ]] && scenario_args=(--scenario midnight)

# Where the drive is kept, as the dashboard finds it.
if [[ "${XDG_DATA_HOME:-}" == /* ]]; then
  store="$XDG_DATA_HOME/tripboard/rashod.ini"
else
  store="${HOME:-}/.local/share/tripboard/rashod.ini"
fi
if [[ "${2:-}" != "--headless" ]]; then
  echo "run: the trip store is $store"
fi
if [[ $midnight -eq 0 && "${2:-}" != "--headless" && -n "$private" && "$store" == "$private"/* ]]; then
  echo "run: warning: the home folder is not writable, so the store is in a temporary folder" \
    "that is removed when this run ends and the drive is lost; set XDG_DATA_HOME to a folder" \
    "of your own to keep it" >&2
fi

start_sim() {
  # The dashboard finds the simulator by its window, a socket in the link
  # folder: wait for it (up to 30 s on a loaded machine) before starting the
  # dashboard. A second simulator refuses to start; one already there leaves
  # its socket, so then only see that the new one stays up.
  local socket="/tmp/copydata-$(id -u)/Tarmolink" had=0 i
  [[ "$XDG_RUNTIME_DIR" == /* ]] && socket="$XDG_RUNTIME_DIR/copydata/Tarmolink"
  [[ -S "$socket" ]] && had=1
  "$sim" "$@" &
  pids+=($!)
  for ((i = 0; i < 300; i++)); do
    sleep 0.1
    if ! kill -0 "${pids[-1]}" 2>/dev/null; then
      echo "run: the simulator did not start" >&2
      exit 1
    fi
    if [[ $had -eq 0 && -S "$socket" ]] || [[ $had -eq 1 && $i -ge 2 ]]; then
      return 0
    fi
  done
  echo "run: the simulator published no window within 30 s" >&2
  exit 1
}

if [[ "${2:-}" == "--headless" ]]; then
  # Inside xvfb-run.
  seconds=${RUN_SECONDS:-$((midnight ? 30 : 20))}
  shot="$root/artifacts/run-screenshot.png"
  mkdir -p "$root/artifacts"
  start_sim --speed "${RUN_SPEED:-3}" --quiet "${scenario_args[@]}"
  env "${dashboard_env[@]}" QT_QPA_PLATFORM=xcb "$dashboard" &
  dash=$!
  pids+=($dash)
  sleep "$seconds"
  if ! kill -0 "$dash" 2>/dev/null; then
    echo "run: the dashboard ended early" >&2
    exit 1
  fi
  QT_QPA_PLATFORM=xcb "$grab" "$shot"
  kill -TERM "$dash"
  wait "$dash" || true
  echo "run: screenshot of the dashboard after ${seconds} s of the drive: $shot"
  report_logbook
  exit 0
fi

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  start_sim "${scenario_args[@]}"
  echo "run: dashboard running against tarmolink-sim; close it (\"Закрыть\") to end."
  env "${dashboard_env[@]}" "$dashboard" || true
  report_logbook
  exit 0
fi

if ! command -v xvfb-run >/dev/null; then
  echo "run: no display and no xvfb-run (package xvfb); run scripts/setup.sh" >&2
  exit 1
fi
trap - EXIT
status=0
xvfb-run -a -s "-screen 0 1024x600x24" "$0" "$build" --headless || status=$?
cleanup
exit $status
