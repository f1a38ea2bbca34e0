#!/usr/bin/env bash
# Installs the Debian packages the project needs that are missing (through
# sudo when not root). With --cross also the aarch64 cross tool chain and the
# arm64 libraries of the core, for the core tests under qemu.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libmpfr-dev libgmp-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl1-mesa-dev
  fonts-dseg fonts-liberation fonts-dejavu-core
  xvfb xauth
  clang libclang-rt-14-dev
)
cross_packages=(g++-aarch64-linux-gnu qemu-user-static)
arm64_packages=(libc6:arm64 libstdc++6:arm64 libgtest-dev:arm64 libmpfr-dev:arm64 libgmp-dev:arm64)

want_cross=0
[[ "${1:-}" == "--cross" ]] && want_cross=1

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

missing() {
  local out=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || out+=("$p")
  done
  echo "${out[@]:-}"
}

need=( $(missing "${packages[@]}") )
if [[ $want_cross -eq 1 ]]; then
  need+=( $(missing "${cross_packages[@]}") )
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo_cmd[@]}" dpkg --add-architecture arm64
    updated=0
  fi
  need+=( $(missing "${arm64_packages[@]}") )
fi

if [[ ${#need[@]} -gt 0 && -n "${need[0]}" ]]; then
  echo "setup: installing ${need[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
