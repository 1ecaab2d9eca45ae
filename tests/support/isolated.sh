#!/usr/bin/env bash
# Runs one test with a home and XDG folders of its own, so that no test reads
# or writes the user's real settings, sound-server cookie or caches, and
# removes them afterwards, whatever way the test ended. The folders go under
# PD7_TEST_TMP (the test command's own work folder) when it is set.
#   isolated.sh <program> [args...]
set -uo pipefail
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
# A preload (umockdev, a sanitizer runtime) is meant for the test program,
# not for this shell.
if [ -n "${PD7_TEST_PRELOAD:-}" ]; then
  LD_PRELOAD="$PD7_TEST_PRELOAD" "$@" &
else
  "$@" &
fi
child=$!
wait "$child"
status=$?
child=""
exit "$status"
