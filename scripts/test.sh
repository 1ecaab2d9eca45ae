#!/usr/bin/env bash
# Set-up, build, and run every test headless (own Xvfb, own runtime folder).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build"

work=$(mktemp -d /tmp/pd7-test.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses yet.
disp=90
while [ -e /tmp/.X11-unix/X$disp ] || [ -e /tmp/.X$disp-lock ]; do disp=$((disp + 1)); done
Xvfb ":$disp" -screen 0 1280x1024x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  xdpyinfo -display ":$disp" >/dev/null 2>&1 && break
  sleep 0.1
done
export DISPLAY=":$disp"
mkdir -m 700 -p "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export PD7_ARTIFACTS="$top/build/artifacts"
mkdir -p "$PD7_ARTIFACTS"

cd "$top/build"
ctest --output-on-failure -j2 "$@"
