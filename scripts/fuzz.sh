#!/usr/bin/env bash
# Builds the parsers' fuzz targets with clang, libFuzzer, ASan and UBSan in
# build-asan (the tree of scripts/sanitize.sh asan), and runs each for a
# bounded time:
#   scripts/fuzz.sh [seconds-per-target] [target...]
# Seeds come from tests/fuzz/corpus/<target>/ (read only); what the fuzzer
# learns goes to build-asan/corpus/<target>/, crashing inputs to
# build-asan/crashes/<target>/. Exits non-zero when a target failed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
shift || true
"$top/scripts/setup.sh"
. "$top/scripts/lib-trees.sh"

# The fuzz targets live in the ASan tree (clang, libFuzzer's coverage on every
# library); the build-time tools run instrumented too.
pd7_asan_tree "$top"
build="$top/build-asan"
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" --target pd7_fuzzers -j"$(nproc)"
pd7_sanitizer_options "$top"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/tests/fuzz/fuzz_*; do
    [ -x "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')")
  done
fi

export QT_QPA_PLATFORM=offscreen
# A smaller quarantine and no fill of new blocks: the parsers allocate a lot
# of small strings, and both cost more than the parsing itself.
export ASAN_OPTIONS="quarantine_size_mb=64:max_malloc_fill_size=0"
status=0
summary=""
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  crashes="$build/crashes/$t"
  rm -rf "$crashes"
  mkdir -p "$work" "$crashes"
  log="$build/fuzz-$t.log"
  echo "== fuzz_$t for ${seconds}s"
  rc=0
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -close_fd_mask=2 -artifact_prefix="$crashes/" "$work" "$top/tests/fuzz/corpus/$t" \
    >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  if [ "$rc" -ne 0 ]; then
    status=1
    echo "fuzz_$t FAILED (exit $rc); input saved in $crashes/; last lines of $log:"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 || tail -30 "$log"
    # Run the saved input again with the target's own messages shown.
    for input in "$crashes"/*; do
      [ -f "$input" ] || continue
      "$build/tests/fuzz/fuzz_$t" "$input" 2>&1 | grep -E 'check failed|runtime error|ERROR' | head -5 || true
    done
  fi
  summary+=$(printf '%-10s %12s execs %8s/s  %s  %s' "$t" "${execs:-?}" "${rate:-?}" "${cov:-}" \
    "$([ "$rc" -eq 0 ] && echo ok || echo FAILED)")$'\n'
done
echo
echo "target          executions     rate"
printf '%s' "$summary"
exit $status
