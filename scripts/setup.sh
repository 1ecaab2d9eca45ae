#!/usr/bin/env bash
# Installs what the program and its tests need on Debian 12; safe to run again.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpugixml-dev libsdl2-dev libudev-dev libxcb1-dev libxcb-keysyms1-dev
  fonts-wqy-microhei
  xvfb xdotool x11-utils x11-xserver-utils jwm trayer imagemagick
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  umockdev libumockdev-dev libglib2.0-dev
  clang libclang-rt-14-dev gdb valgrind sox desktop-file-utils dpkg-dev python3
  pulseaudio pulseaudio-utils libpulse-dev pipewire pipewire-pulse wireplumber dbus-daemon
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
