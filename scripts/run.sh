#!/usr/bin/env bash
# Set-up, build, and start the program on the current display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build"
if [ -z "${DISPLAY:-}" ]; then
  echo "No X display: DISPLAY is not set. Start the program from an X11 session," >&2
  echo "or give it a virtual one: Xvfb :5 -noreset & DISPLAY=:5 $top/build/app/holvena-pd7" >&2
  exit 1
fi
exec "$top/build/app/holvena-pd7" "$@"
