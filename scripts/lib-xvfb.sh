# Sourced by the test scripts: a private Xvfb and a private runtime folder.
# Defines pd7_start_xvfb <work-dir>, which exports DISPLAY and
# XDG_RUNTIME_DIR and sets xvfb_pid; the caller kills it.
pd7_start_xvfb() {
  local work=$1
  # The server picks a display nobody uses and writes its number: a number
  # chosen here could be taken through the abstract socket namespace by a
  # server that this system's /tmp does not show (a chroot's host).
  rm -f "$work/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp \
    3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local disp=""
  for _ in $(seq 1 300); do
    disp=$(tr -dc 0-9 <"$work/xvfb.display" 2>/dev/null || true)
    if [ -n "$disp" ] && grep -q $'\n' "$work/xvfb.display" 2>/dev/null; then break; fi
    disp=""
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$disp" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$disp"
  mkdir -m 700 -p "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
}
