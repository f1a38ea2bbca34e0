#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# After the packages are installed on a machine (as root, e.g. a bare Debian
# 12 root): every program answers --help and has its man page, the units
# pass systemd-analyze verify, the desktop entries validate, and the
# installed dashboard and simulator run headless together: the dashboard
# maps its window on a virtual 800 x 480 screen (1024 x 600 as designed, and
# 800 x 469 with --fit), registers with the simulator and writes its store.
# Needs: systemd man-db desktop-file-utils xvfb xauth x11-utils.
set -eu

for program in tripboard tripboard-ab tripboard-log tarmolink-sim tarmolink-obd; do
  "$program" --help >/dev/null
  man -w "$program" >/dev/null
  echo "check: $program --help and man page"
done
units=/usr/lib/systemd/user
systemd-analyze verify "$units/tripboard.service" "$units/tarmolink-obd@.service"
echo "check: systemd-analyze verify on both units"
desktop-file-validate /usr/share/applications/tripboard.desktop \
  /usr/share/tripboard/autostart/tripboard.desktop
echo "check: desktop entries"

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"
tarmolink-sim --speed 3 --quiet --log "$work/sim.log" &

# Draws its window: mapped on the screen at the size the options give.
for options in "" "--fit"; do
  xvfb-run -a -s "-screen 0 800x480x24" sh -c "
    tripboard $options & dashboard=\$!
    for i in \$(seq 100); do
      xwininfo -root -tree | grep -q '\"tripboard\"' && break
      sleep 0.2
    done
    sleep 2
    xwininfo -root -tree | grep '\"tripboard\"'
    kill \$dashboard; wait \$dashboard || true" >"$work/windows" 2>"$work/dashboard.err"
  cat "$work/windows"
  case "$options" in
    "") grep -q ' 1024x600+' "$work/windows" ;;
    *) grep -q ' 800x469+' "$work/windows" ;;
  esac
  echo "check: tripboard $options drew its window"
done
grep -q . "$work/sim.log"
echo "check: the simulator took the dashboard's commands: $(wc -l <"$work/sim.log") lines"
test -s "$XDG_DATA_HOME/tripboard/rashod.ini"
echo "check: the store was written"
