#!/usr/bin/env bash
# Installs from Debian what the build and the tests need (run as root, or with sudo).
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libqcustomplot-dev libqcustomplot2.1-qt6
  libqrencode-dev libgtest-dev
  qt6-websockets-dev zbar-tools chromium
  # the fuzz targets: clang, and the libFuzzer and sanitizer runtimes (only recommended by clang)
  clang libclang-rt-dev
  fonts-liberation
  # tests: the comma-decimal C locale (de_DE.UTF-8), the window titles under a real X server
  locales-all xvfb x11-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
