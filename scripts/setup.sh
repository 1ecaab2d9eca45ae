#!/usr/bin/env bash
# Installs what the program and its tests need on Debian 12 or 13; safe to
# run again. The lists are the same for both releases; the few names that
# differ are chosen by what the release has (see release_specific below).
set -euo pipefail
# What each of the README's commands needs; the README lists the same groups.
build=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpugixml-dev libsdl2-dev libudev-dev libxcb1-dev libxcb-keysyms1-dev libxcb-xfixes0-dev libxkbcommon-dev
  libpulse-dev libsndfile1-dev libsoxr-dev fonts-wqy-microhei qt6-translations-l10n python3
)
tests=(
  xvfb xdotool x11-utils x11-xserver-utils jwm trayer imagemagick xcompmgr
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  umockdev libumockdev-dev libglib2.0-dev
  clang gdb valgrind sox libsox-fmt-mp3 desktop-file-utils
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
  weston xwayland qt6-wayland dbus-daemon libglib2.0-bin python3-dbus python3-gi
  at-spi2-core python3-pyatspi
)
# The Debian package: dpkg-shlibdeps (dpkg-dev) reads the program's
# libraries with the file utility.
package=(dpkg-dev file)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# Names that depend on the release: the desktops' shortcut stacks of each
# (Plasma 5.27 on Debian 12, Plasma 6 and GNOME 48 on Debian 13), and the
# sanitizer and fuzzer runtime of the clang that is installed (clang 14 on
# Debian 12, 19 on Debian 13), printed only once clang is there; the second
# round below installs it then.
release_specific() {
  # Debian 12's Plasma 5.27 shortcut stack, which the hotkey tests drive
  # for real (Debian 13 carries Plasma 6's instead).
  if grep -qx 'VERSION_ID="12"' /etc/os-release 2>/dev/null; then
    echo xdg-desktop-portal xdg-desktop-portal-kde libkf5globalaccel-bin
  fi
  # Debian 13's Plasma 6 stack: kwin_wayland holds the global shortcuts
  # itself (it brings XWayland and kglobalaccel's library along). And
  # GNOME 48's: gnome-shell grabs the keys, the portal's GNOME backend asks
  # the user through gnome-control-center's shortcuts provider.
  if grep -qx 'VERSION_ID="13"' /etc/os-release 2>/dev/null; then
    echo xdg-desktop-portal xdg-desktop-portal-kde kwin-wayland
    echo gnome-shell xdg-desktop-portal-gnome gnome-control-center
  fi
  if command -v clang >/dev/null; then
    local major
    major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
    [ -n "$major" ] && echo "libclang-rt-$major-dev"
  fi
}

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# apt's long output goes to a log that is shown only when something fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
updated=0
total=0
for round in 1 2; do
  missing=()
  for p in "${build[@]}" "${tests[@]}" "${package[@]}" $(release_specific); do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && break
  echo "Installing: ${missing[*]}"
  if [ $updated -eq 0 ]; then
    $sudo apt-get update -q >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "setup.sh: apt-get update failed" >&2; exit 1; }
    updated=1
  fi
  if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" \
       >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "setup.sh: installing the packages failed" >&2
    exit 1
  fi
  total=$((total + ${#missing[@]}))
done
[ $total -gt 0 ] && echo "Installed $total packages and what they need"
exit 0
