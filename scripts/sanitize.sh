#!/usr/bin/env bash
# Sanitizer runs of the test suite, headless like scripts/test.sh:
#   build-asan: AddressSanitizer + UndefinedBehaviorSanitizer (clang, with
#               libFuzzer's coverage so that scripts/fuzz.sh builds its
#               targets in the same tree) over the whole suite, the
#               end-to-end tests on the instrumented program included; only
#               the long stress runs (label stress) are left to
#               scripts/stress.sh;
#   build-tsan: ThreadSanitizer (g++) over the device manager, upload, player
#               and threading tests (labels device, upload, player, threads;
#               not the sound-server test, label pulse: see tests/player).
# scripts/sanitize.sh [asan|tsan]... (default: both). Prints the time taken.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
. "$top/scripts/lib-xvfb.sh"
. "$top/scripts/lib-trees.sh"
. "$top/scripts/lib-leftovers.sh"
. "$top/scripts/lib-skips.sh"

variants=("$@")
[ ${#variants[@]} -eq 0 ] && variants=(asan tsan)

work=$(mktemp -d /tmp/pd7-sanitize.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
pd7_start_xvfb "$work"

pd7_sanitizer_options "$top"
export PD7_TEST_TMP="$work"

start=$(date +%s)
status=0
for v in "${variants[@]}"; do
  t0=$(date +%s)
  case "$v" in
    asan)
      dir="$top/build-asan"
      pd7_asan_tree "$top"
      # The build runs its own tools (resource packer, clip synthesizer).
      ASAN_OPTIONS=detect_leaks=0 cmake --build "$dir" -j"$(nproc)"
      select=(-LE '^stress$')
      ;;
    tsan)
      dir="$top/build-tsan"
      select=(-L 'device|upload|player|threads' -LE '^(e2e|stress|pulse)$')
      # Only the executables of the selected tests are built.
      pd7_configure_tree "$dir" gcc -DPD7_SANITIZE=thread
      # Tests are named after their programs (the short stress runs after
      # the program with "_short"); before the first build ctest cannot name
      # the programs itself.
      known=$(cmake --build "$dir" --target help | sed -n 's/^\([^ :]*\): phony$/\1/p')
      mapfile -t targets < <(cd "$dir" && ctest --show-only=json-v1 "${select[@]}" | KNOWN="$known" python3 -c '
import json, os, sys
known = set(os.environ["KNOWN"].split())
for t in json.load(sys.stdin)["tests"]:
    name = t["name"]
    for candidate in (name, name[:-len("_short")] if name.endswith("_short") else None):
        if candidate in known:
            print(candidate)
            break')
      if [ ${#targets[@]} -eq 0 ]; then
        echo "no test programs found for the selection" >&2
        exit 1
      fi
      cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
      ;;
    *) echo "unknown variant $v (asan or tsan)" >&2; exit 2 ;;
  esac
  export PD7_ARTIFACTS="$dir/artifacts"
  mkdir -p "$PD7_ARTIFACTS"
  t1=$(date +%s)
  pd7_list_places "$work/places-before" "$top" "$work"
  pd7_skips_begin "$dir/skipped-cases.txt"
  (cd "$dir" && ctest --output-on-failure -j2 "${select[@]}") || status=1
  pd7_check_leftovers "$work/places-before" "$top" "$work" || status=1
  pd7_skips_report "$PD7_SKIP_LOG" "sanitize-$v"
  t2=$(date +%s)
  echo "== $v: build $((t1 - t0)) s, tests $((t2 - t1)) s"
done
echo "== sanitize.sh took $(( $(date +%s) - start )) s"
exit $status
