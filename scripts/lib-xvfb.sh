# Sourced by the test scripts: a private Xvfb on a free display and a
# private runtime folder. Defines pd7_start_xvfb <work-dir>, which exports
# DISPLAY and XDG_RUNTIME_DIR and sets xvfb_pid; the caller kills it.
pd7_start_xvfb() {
  local work=$1
  # A display number nobody uses yet.
  local disp=90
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
}
