#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the project needs that are missing and
# generates the German locale the number-text test runs under (through sudo
# when not root). With --cross also the aarch64 cross tool chain and the arm64
# libraries of the core, for the core tests under qemu. With --package also
# the tools that build and check the Debian packages (with --cross too: the
# arm64 libraries of the dashboards).
# Without root and without a working sudo it prints what to run as root and
# exits non-zero; with nothing missing it needs neither.
set -euo pipefail

packages=(
  make build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libmpfr-dev libgmp-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl1-mesa-dev
  fonts-dseg fonts-liberation fonts-dejavu-core
  xvfb xauth
  clang libclang-rt-14-dev
  locales python3
  e2fsprogs mount valgrind
  faketime
  sound-theme-freedesktop pulseaudio-utils xdotool
  libmosquitto-dev libssl-dev mosquitto mosquitto-clients openssl
  qt6-l10n-tools qt6-tools-dev chromium tzdata
)
cross_packages=(g++-aarch64-linux-gnu qemu-user-static)
arm64_packages=(libc6:arm64 libstdc++6:arm64 libgtest-dev:arm64 libmpfr-dev:arm64 libgmp-dev:arm64)
package_packages=(dpkg-dev lintian file)
arm64_package_packages=(qt6-base-dev:arm64 qt6-charts-dev:arm64 libqt6opengl6-dev:arm64
  libgl1-mesa-dev:arm64 libgmock-dev:arm64 libmosquitto-dev:arm64 libssl-dev:arm64)
# The number-text test sets this locale to check that a decimal comma never
# leaks into the texts.
test_locale=de_DE.UTF-8

want_cross=0
want_package=0
for arg in "$@"; do
  [[ "$arg" == "--cross" ]] && want_cross=1
  [[ "$arg" == "--package" ]] && want_package=1
done

missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

locale_missing() {
  # `locale -a` spells it de_DE.utf8.
  ! locale -a 2>/dev/null | grep -qix "${test_locale/.UTF-8/.utf8}"
}

mapfile -t need < <(missing "${packages[@]}")
add_arch=0
if [[ $want_cross -eq 1 ]]; then
  mapfile -t -O "${#need[@]}" need < <(missing "${cross_packages[@]}")
  dpkg --print-foreign-architectures | grep -qx arm64 || add_arch=1
  mapfile -t -O "${#need[@]}" need < <(missing "${arm64_packages[@]}")
fi
if [[ $want_package -eq 1 ]]; then
  mapfile -t -O "${#need[@]}" need < <(missing "${package_packages[@]}")
  if [[ $want_cross -eq 1 ]]; then
    mapfile -t -O "${#need[@]}" need < <(missing "${arm64_package_packages[@]}")
  fi
fi
gen_locale=0
if [[ " ${need[*]} " == *" locales "* ]] || locale_missing; then gen_locale=1; fi

[[ ${#need[@]} -eq 0 && $add_arch -eq 0 && $gen_locale -eq 0 ]] && exit 0

# The same steps as one text for a root shell, for the message below.
steps=()
[[ $add_arch -eq 1 ]] && steps+=("dpkg --add-architecture arm64")
[[ ${#need[@]} -gt 0 ]] && steps+=("apt-get update" "apt-get install -y --no-install-recommends ${need[*]}")
[[ $gen_locale -eq 1 ]] && steps+=(
  "sed -i 's/^# *\\(${test_locale} UTF-8\\)/\\1/' /etc/locale.gen"
  "grep -qx '${test_locale} UTF-8' /etc/locale.gen || echo '${test_locale} UTF-8' >>/etc/locale.gen"
  "locale-gen")

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1 || ! sudo true; then
    {
      echo "setup: this needs root, and sudo is missing or not allowed for $(id -un)."
      echo "setup: as root, run $(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/setup.sh${*:+ $*}, or these steps:"
      printf '    %s\n' "${steps[@]}"
      echo "setup: then run this command again."
    } >&2
    exit 1
  fi
  as_root=(sudo)
fi

if [[ $add_arch -eq 1 ]]; then
  "${as_root[@]}" dpkg --add-architecture arm64
fi
if [[ ${#need[@]} -gt 0 ]]; then
  echo "setup: installing ${need[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
if locale_missing; then
  echo "setup: generating the locale $test_locale"
  "${as_root[@]}" sed -i "s/^# *\\(${test_locale} UTF-8\\)/\\1/" /etc/locale.gen
  grep -qx "${test_locale} UTF-8" /etc/locale.gen ||
    echo "${test_locale} UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  "${as_root[@]}" locale-gen
fi
