#!/usr/bin/env bash
# Installs what the program and its tests need on Debian 12; safe to run again.
set -euo pipefail
# What each of the README's commands needs; the README lists the same groups.
build=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpugixml-dev libsdl2-dev libudev-dev libxcb1-dev libxcb-keysyms1-dev libxcb-xfixes0-dev libxkbcommon-dev
  libpulse-dev libsndfile1-dev libsoxr-dev fonts-wqy-microhei python3
)
tests=(
  xvfb xdotool x11-utils x11-xserver-utils jwm trayer imagemagick xcompmgr
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  umockdev libumockdev-dev libglib2.0-dev
  clang libclang-rt-14-dev gdb valgrind sox libsox-fmt-mp3 desktop-file-utils
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
  weston xwayland qt6-wayland dbus-daemon libglib2.0-bin python3-dbus python3-gi
)
# The Debian package: dpkg-shlibdeps (dpkg-dev) reads the program's
# libraries with the file utility.
package=(dpkg-dev file)
packages=("${build[@]}" "${tests[@]}" "${package[@]}")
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
# apt's long output goes to a log that is shown only when something fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q \
         --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "setup.sh: installing the packages failed" >&2
  exit 1
fi
echo "Installed ${#missing[@]} packages and what they need"
