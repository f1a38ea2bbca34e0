#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main job from a bare Debian 12: installs what is missing (scripts/setup.sh,
# through sudo when not root), builds, and runs the simulated server with the
# dashboard against it (`make run`). Arguments go to make, e.g. JOBS=4.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/setup.sh
exec make run "$@"
