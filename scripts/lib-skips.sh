# Sourced by the test scripts: which cases skipped, and why.
#   pd7_skips_begin <file>      every test run after it (tests/support/isolated.sh)
#                               appends its skipped cases to <file>, and its
#                               name to <file>.tests
#   pd7_skips_report <file> <step>
#                               prints the skipped cases with their reasons and,
#                               when PD7_SKIP_REPORT_DIR is set (.ci/run), keeps
#                               both lists there under the step's name
pd7_skips_begin() {
  export PD7_SKIP_LOG=$1
  : >"$PD7_SKIP_LOG"
  : >"$PD7_SKIP_LOG.tests"
}

pd7_skips_report() {
  local log=$1 step=$2
  local count
  count=$(grep -c . "$log" || true)
  echo "== skipped cases in $step: $count"
  if [ "$count" -gt 0 ]; then
    sort "$log" | sed 's/^/   /; s/\t/: /; s/\t/ -- /'
  fi
  if [ -n "${PD7_SKIP_REPORT_DIR:-}" ]; then
    mkdir -p "$PD7_SKIP_REPORT_DIR"
    cp "$log" "$PD7_SKIP_REPORT_DIR/$step.skipped"
    cp "$log.tests" "$PD7_SKIP_REPORT_DIR/$step.tests"
  fi
}
