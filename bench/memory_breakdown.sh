#!/usr/bin/env bash
# Where the idle program's private memory above the bare Qt window goes:
# starts the program and the baseline window in turn under a private Xvfb
# (ROUNDS times each, default 3), copies /proc/PID/smaps 3 s after each
# window was mapped, and prints bench/memory_breakdown.py's table.
#
#   bench/memory_breakdown.sh BUILD_DIR [PROGRAM] [ROUNDS]
#
# BUILD_DIR holds bench/pd7-startwait, bench/pd7-hotkey-config and
# bench/pd7-baseline-window (a tree configured with -DPD7_BUILD_BENCH=ON);
# PROGRAM defaults to its app/holvena-pd7, started with a hotkey for every
# mood as scripts/bench.sh starts it. scripts/bench.sh writes the same table from its own
# memory samples.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] && [ $# -le 3 ] || { sed -n 7p "$0" >&2; exit 2; }
b=$1/bench; program=${2:-$1/app/holvena-pd7}; rounds=${3:-3}
work=$(mktemp -d)
# shellcheck source=scripts/lib-xvfb.sh
. "$root/scripts/lib-xvfb.sh"
pd7_start_xvfb "$work" >/dev/null
# A session bus as on a desktop, as scripts/bench.sh has.
bus_pid=$(dbus-daemon --config-file="$(cd "$(dirname "$0")/.." && pwd)/tests/support/private-session-bus.conf" --address="unix:path=$work/bus" --fork --print-pid)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; kill "$xvfb_pid" "$bus_pid" 2>/dev/null; rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" XDG_DATA_HOME="$work/data" HOME="$work" XDG_RUNTIME_DIR="$work"
mkdir -p "$XDG_DATA_HOME/HolvenaPd7"; chmod 700 "$work"
# As in scripts/bench.sh: a settings file with a hotkey for every mood.
"$b/pd7-hotkey-config" "$XDG_DATA_HOME/HolvenaPd7" >/dev/null
for round in $(seq 1 "$rounds"); do
  for side in program baseline; do
    case $side in
      program) out=$("$b/pd7-startwait" --keep "HOLVENA PD7" -- "$program") ;;
      baseline) out=$("$b/pd7-startwait" --keep "PD7 baseline" -- "$b/pd7-baseline-window") ;;
    esac
    pid=${out#* }
    sleep 3
    cp "/proc/$pid/smaps" "$work/smaps.$side.$round"
    kill "$pid"; while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
    pid=""
  done
done
python3 "$root/bench/memory_breakdown.py" "$work"/smaps.program.* -- "$work"/smaps.baseline.*
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
