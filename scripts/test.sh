#!/usr/bin/env bash
# Set-up, build, and run every test headless (own Xvfb, own runtime folder).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
. "$top/scripts/lib-xvfb.sh"
"$top/scripts/build.sh" "$top/build"

work=$(mktemp -d /tmp/pd7-test.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

pd7_start_xvfb "$work"
export PD7_ARTIFACTS="$top/build/artifacts"
mkdir -p "$PD7_ARTIFACTS"

cd "$top/build"
ctest --output-on-failure -j2 "$@"
