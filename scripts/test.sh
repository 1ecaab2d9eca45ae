#!/usr/bin/env bash
# Set-up, build, and run every test headless (own Xvfb, own runtime folder).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
. "$top/scripts/lib-xvfb.sh"
. "$top/scripts/lib-leftovers.sh"
. "$top/scripts/lib-skips.sh"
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

# Every test gets its private home and temporary folders below the work
# folder (tests/support/isolated.sh); the real home and /tmp must hold
# nothing new afterwards.
export PD7_TEST_TMP="$work"
pd7_list_places "$work/places-before" "$top" "$work"
pd7_skips_begin "$top/build/skipped-cases.txt"
cd "$top/build"
status=0
ctest --output-on-failure -j2 "$@" || status=$?
pd7_check_leftovers "$work/places-before" "$top" "$work" || status=1
pd7_skips_report "$PD7_SKIP_LOG" "test-$(. /etc/os-release && echo "$VERSION_CODENAME")"
exit $status
