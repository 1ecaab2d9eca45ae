#!/usr/bin/env bash
# Two builds of the program beside the bare Qt 6 window in one run, for
# deciding whether a change moves start-up or idle memory: start-ups
# alternate (A, bare, B) under a private Xvfb, then three idle-memory
# samples of each, 3 s after the window was mapped.
#
#   bench/compare_startup.sh BUILD_DIR RUNS PROGRAM_A PROGRAM_B
#
# BUILD_DIR holds bench/pd7-startwait and bench/pd7-baseline-window (a tree
# configured with -DPD7_BUILD_BENCH=ON). Copy each build's app/holvena-pd7
# aside before building the other.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 4 ] || { sed -n 7p "$0" >&2; exit 2; }
b=$1/bench; runs=$2; A=$3; B=$4
work=$(mktemp -d)
# shellcheck source=scripts/lib-xvfb.sh
. "$root/scripts/lib-xvfb.sh"
pd7_start_xvfb "$work" >/dev/null
# A session bus as on a desktop, as scripts/bench.sh has.
bus_pid=$(dbus-daemon --config-file="$(cd "$(dirname "$0")/.." && pwd)/tests/support/private-session-bus.conf" --address="unix:path=$work/bus" --fork --print-pid)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
trap 'kill "$xvfb_pid" "$bus_pid" 2>/dev/null; rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" XDG_DATA_HOME="$work/data" HOME="$work" XDG_RUNTIME_DIR="$work"
mkdir -p "$XDG_DATA_HOME"; chmod 700 "$work"
sw() { "$b/pd7-startwait" "$@"; }
# The settings file exists from a first, uncounted start.
sw "HOLVENA PD7" -- "$A" >/dev/null; sw "PD7 baseline" -- "$b/pd7-baseline-window" >/dev/null
for _ in $(seq 1 "$runs"); do
  sw "HOLVENA PD7" -- "$A" | cut -d' ' -f1 >>"$work/a"
  sw "PD7 baseline" -- "$b/pd7-baseline-window" | cut -d' ' -f1 >>"$work/base"
  sw "HOLVENA PD7" -- "$B" | cut -d' ' -f1 >>"$work/b"
done
mem() { awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s}' "/proc/$1/smaps_rollup"; }
for _ in 1 2 3; do
  for p in a base b; do
    case $p in a) prog=$A; t="HOLVENA PD7" ;; b) prog=$B; t="HOLVENA PD7" ;; base) prog=$b/pd7-baseline-window; t="PD7 baseline" ;; esac
    out=$(sw --keep "$t" -- "$prog"); pid=${out#* }
    sleep 3
    mem "$pid" >>"$work/mem.$p"
    kill "$pid"; while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  done
done
python3 - "$work" <<'PY'
import sys, statistics as st
w = sys.argv[1]
f = lambda n: [float(x) for x in open(f"{w}/{n}") if x.strip()]
a, b, base = st.median(f('a')), st.median(f('b')), st.median(f('base'))
print(f"start-up median of {len(f('a'))}: A {a:.1f} ms ({a / base:.2f}x)  B {b:.1f} ms ({b / base:.2f}x)  bare window {base:.1f} ms")
m = lambda n: st.median(f(n)) / 1024
print(f"idle private memory, median of 3: A {m('mem.a'):.1f} MB ({m('mem.a') - m('mem.base'):+.1f})  "
      f"B {m('mem.b'):.1f} MB ({m('mem.b') - m('mem.base'):+.1f})  bare window {m('mem.base'):.1f} MB")
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
