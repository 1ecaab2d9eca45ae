#!/usr/bin/env bash
# Runs one test with a home and XDG folders of its own, so that no test reads
# or writes the user's real settings, sound-server cookie or caches, and
# removes them afterwards, whatever way the test ended. The folders go under
# PD7_TEST_TMP (the test command's own work folder) when it is set.
#   isolated.sh --name <test> <program> [args...]
# The skipped cases of the test (GoogleTest's, unittest's, or a whole test
# that exits 77) are appended to PD7_SKIP_LOG when it is set, one line each
# with their reason; a test that skipped and passed nothing exits 77, so
# that ctest counts it as skipped, not passed. The names of the tests that
# ran go to PD7_SKIP_LOG.tests.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
name=unnamed
if [ "${1:-}" = --name ]; then
  name=$2
  shift 2
fi
root=$(mktemp -d "${PD7_TEST_TMP:-${TMPDIR:-/tmp}}/pd7-t.XXXXXX") || exit 1
child=""
cleanup() {
  [ -n "$child" ] && kill -TERM "$child" 2>/dev/null && wait "$child" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
for d in home data config cache state runtime tmp; do
  mkdir -m 700 "$root/$d"
done
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
       XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" \
       XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
# The output goes to ctest as before and to a copy read for skips below.
output="$root/output"
mkfifo "$root/pipe"
tee "$output" <"$root/pipe" &
tee_pid=$!
# A preload (umockdev, a sanitizer runtime) is meant for the test program,
# not for this shell.
if [ -n "${PD7_TEST_PRELOAD:-}" ]; then
  LD_PRELOAD="$PD7_TEST_PRELOAD" "$@" >"$root/pipe" 2>&1 &
else
  "$@" >"$root/pipe" 2>&1 &
fi
child=$!
wait "$child"
status=$?
child=""
# The copy is whole once tee has seen the end of the output; a process the
# test left behind holding it open must not hold up the verdict for long.
for _ in $(seq 1 100); do
  case "$(sed -n 's/^State:\t\(.\).*/\1/p' "/proc/$tee_pid/status" 2>/dev/null)" in
    Z|"") break ;;
  esac
  sleep 0.05
done
kill "$tee_pid" 2>/dev/null
wait "$tee_pid" 2>/dev/null
if [ -n "${PD7_SKIP_LOG:-}" ]; then
  printf '%s\n' "$name" >>"$PD7_SKIP_LOG.tests"
fi
if [ "$status" -eq 0 ] || [ "$status" -eq 77 ]; then
  skips=$(python3 "$here/skips.py" "$name" "$output" "$status")
  verdict=$?
  if [ -n "$skips" ] && [ -n "${PD7_SKIP_LOG:-}" ]; then
    printf '%s\n' "$skips" >>"$PD7_SKIP_LOG"
  fi
  [ "$verdict" -eq 77 ] && status=77
fi
exit "$status"
