#!/usr/bin/env bash
# Every benchmark of the program beside its baselines, in one run: builds a
# Release tree in build-bench, starts its own Xvfb, prints one table and
# writes it with the machine's description to bench/RESULTS.md.
#
#   scripts/bench.sh [--runs N]      (start-up runs per program, default 15)
#
# The machines are shared, so every figure is measured beside its baseline
# in the same run, and start-up runs alternate between the two programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
runs=15
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N]" >&2; exit 2 ;;
  esac
done
[ "$runs" -ge 15 ] || { echo "at least 15 start-up runs" >&2; exit 2; }
command_line="scripts/bench.sh${*:+ $*}"
[ "$runs" -ne 15 ] && command_line="scripts/bench.sh --runs $runs"

"$root/scripts/setup.sh"
# GCC 12 at -O3 reports a false -Wrestrict inside std::string's operator+
# (GCC bug 105329) in ui/HotKeyText.cpp; the normal -O2 builds do not.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-Wno-restrict" \
  -DPD7_BUILD_BENCH=ON -DPD7_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target holvena-pd7 holvena-pd7-ctl pd7-baseline-window pd7-startwait pd7-hotkey-config \
  pd7-page-bench pd7-callgrind-paths player_bench device_bench upload_bench sound_server_bench sound_import_bench holvena-pd7-import

program="$build/app/holvena-pd7"
baseline="$build/bench/pd7-baseline-window"
startwait="$build/bench/pd7-startwait"
title="HOLVENA PD7"
base_title="PD7 baseline"

work=$(mktemp -d /tmp/pd7-bench.XXXXXX)
kept=()
cleanup() {
  for pid in "${kept[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=scripts/lib-xvfb.sh
. "$root/scripts/lib-xvfb.sh"
pd7_start_xvfb "$work"
# A desktop session has a session bus (the tray icon asks it for a tray);
# without one Qt would try to start one on every start-up (dbus-launch).
bus_pid=$(dbus-daemon --config-file="$(cd "$(dirname "$0")/.." && pwd)/tests/support/private-session-bus.conf" --address="unix:path=$work/bus" --fork --print-pid)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
# No sound server here: SDL's disk driver paces the callback like a device.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk} SDL_DISKAUDIOFILE=${SDL_DISKAUDIOFILE:-$work/audio.raw}
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_DATA_HOME"

say() { echo "== $*" >&2; }
# stats FILE: "median q1 q3 min max n" of one number a line.
stats() {
  python3 - "$1" <<'EOF'
import sys, statistics
v = sorted(float(x) for x in open(sys.argv[1]) if x.strip())
q = statistics.quantiles(v, n=4, method='inclusive') if len(v) > 1 else [v[0]] * 3
print(f"{statistics.median(v):.1f} {q[0]:.1f} {q[2]:.1f} {v[0]:.1f} {v[-1]:.1f} {len(v)}")
EOF
}
# Waits for a process that is not our child to end.
wait_gone() {
  for _ in $(seq 1 1000); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.01; done
  kill -KILL "$1" 2>/dev/null || true
}
end_kept() {
  kill -TERM "$1" 2>/dev/null || true
  wait_gone "$1"
  local k=()
  for p in "${kept[@]}"; do [ "$p" != "$1" ] && k+=("$p"); done
  kept=("${k[@]+"${k[@]}"}")
}
# mem PID: "rss_kB private_kB private_dirty_kB" (private: Private_Clean +
# Private_Dirty; the clean part holds file pages no other process maps, such
# as the executable's clip pages that were read).
mem() {
  local rss priv dirty
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$1/status")
  priv=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s}' "/proc/$1/smaps_rollup")
  dirty=$(awk '/^Private_Dirty:/ {print $2}' "/proc/$1/smaps_rollup")
  echo "$rss $priv $dirty"
}
# start_kept TITLE PROGRAM...: starts it and waits for its window; the pid
# is left in started_pid (and ended at exit if the caller does not).
start_kept() {
  local t=$1; shift
  local out
  out=$("$startwait" --keep "$t" -- "$@")
  started_pid=${out#* }
  kept+=("$started_pid")
}

rows=()
row() { rows+=("$1|$2|$3|$4|$5|$6"); }
ratio() { python3 -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); print(f'{a / b:.2f}' if b else '-')" "$1" "$2"; }

# --- 1. Start-up -------------------------------------------------------------
# start_ups SUFFIX [first]: $runs start-ups of each, alternating which goes
# first, into $work/start-program$SUFFIX and $work/start-baseline$SUFFIX.
# With "first", each start of the program finds no kept window outline, as
# the first start after installing it does.
start_ups() {
  : >"$work/start-program$1" ; : >"$work/start-baseline$1"
  program_start() {
    [ "${2:-}" = first ] && rm -rf "$XDG_CACHE_HOME/HolvenaPd7"
    "$startwait" "$title" -- "$program" | cut -d' ' -f1 >>"$work/start-program$1"
  }
  for i in $(seq 1 "$runs"); do
    if [ $((i % 2)) -eq 1 ]; then
      program_start "$@"
      "$startwait" "$base_title" -- "$baseline" | cut -d' ' -f1 >>"$work/start-baseline$1"
    else
      "$startwait" "$base_title" -- "$baseline" | cut -d' ' -f1 >>"$work/start-baseline$1"
      program_start "$@"
    fi
  done
}
# start_up_row SUFFIX LABEL [GOAL]: the table row of those start-ups; GOAL
# "-" for a row shown for information.
start_up_row() {
  local p_med p_q1 p_q3 p_min p_max p_n b_med b_q1 b_q3 b_min b_max b_n r
  read -r p_med p_q1 p_q3 p_min p_max p_n < <(stats "$work/start-program$1")
  read -r b_med b_q1 b_q3 b_min b_max b_n < <(stats "$work/start-baseline$1")
  r=$(ratio "$p_med" "$b_med")
  if [ "${3:-}" = "-" ]; then
    row "$2 (median of $p_n; IQR, min-max)" \
      "$p_med ms ($p_q1-$p_q3, $p_min-$p_max)" "$b_med ms ($b_q1-$b_q3, $b_min-$b_max)" "$r" "-" "-"
    return
  fi
  row "$2 (median of $p_n; IQR, min-max)" \
    "$p_med ms ($p_q1-$p_q3, $p_min-$p_max)" "$b_med ms ($b_q1-$b_q3, $b_min-$b_max)" "$r" "<= 1.5x" \
    "$(python3 -c "print('met' if $r <= 1.5 else 'MISSED')")"
}

say "start-up: $runs runs each, alternating"
# The settings file exists from a first (uncounted) start of each program.
"$startwait" "$title" -- "$program" >/dev/null
"$startwait" "$base_title" -- "$baseline" >/dev/null
start_ups ""
start_up_row "" "1. Start-up to the mapped window, no compositor"
say "first start-ups without a compositor (no kept outline): $runs runs each, alternating"
start_ups "-first" first
start_up_row "-first" "1c. First start-up after installing (no kept window outline), no compositor" -
# The outline is kept again for the rows that follow.
"$startwait" "$title" -- "$program" >/dev/null

# The same with a compositing manager running, as every Wayland session and
# the usual X11 desktops have: the program's window then keeps its
# rectangle and no outline is computed before it is mapped.
say "start-up with a compositor: $runs runs each, alternating"
xcompmgr >/dev/null 2>&1 &
xcompmgr_pid=$!
kept+=("$xcompmgr_pid")
sleep 1
start_ups "-c"
kill "$xcompmgr_pid" 2>/dev/null || true
wait "$xcompmgr_pid" 2>/dev/null || true
k=(); for p in "${kept[@]}"; do [ "$p" != "$xcompmgr_pid" ] && k+=("$p"); done; kept=("${k[@]+"${k[@]}"}")
start_up_row "-c" "1b. Start-up to the mapped window, compositor running"

# --- 2. Memory ---------------------------------------------------------------
say "memory: idle (3 starts each) and after all 123 moods"
keys_data="$work/keys"
mkdir -p "$keys_data/HolvenaPd7"
"$build/bench/pd7-hotkey-config" "$keys_data/HolvenaPd7" >"$work/keys.txt"
[ "$(wc -l <"$work/keys.txt")" -eq 123 ] || { echo "expected 123 hotkeys" >&2; exit 1; }
: >"$work/idle-program"; : >"$work/idle-baseline"
play_mem=""
for round in 1 2 3; do
  start_kept "$base_title" "$baseline"; pid=$started_pid
  sleep 3
  mem "$pid" >>"$work/idle-baseline"
  cp "/proc/$pid/smaps" "$work/smaps.baseline.$round"
  end_kept "$pid"
  XDG_DATA_HOME="$keys_data" start_kept "$title" "$program"; pid=$started_pid
  sleep 3
  mem "$pid" >>"$work/idle-program"
  cp "/proc/$pid/smaps" "$work/smaps.program.$round"
  if [ "$round" -eq 1 ]; then
    # The first mood opens the audio device (once per run); then every mood
    # plays for a fraction of a second and is cut off by the next.
    first_key=$(head -1 "$work/keys.txt" | cut -d' ' -f2)
    xdotool key "$first_key"; sleep 1
    after_first=$(mem "$pid")
    while read -r _ key; do xdotool key "$key"; sleep 0.15; done <"$work/keys.txt"
    sleep 2
    after_all=$(mem "$pid")
    play_mem="$after_first $after_all"
  fi
  end_kept "$pid"
done
med_col() { python3 -c "import sys, statistics; print(round(statistics.median(float(l.split()[int(sys.argv[2])]) for l in open(sys.argv[1]) if l.strip()) / 1024, 1))" "$1" "$2"; }
ip_rss=$(med_col "$work/idle-program" 0); ip_priv=$(med_col "$work/idle-program" 1)
ib_rss=$(med_col "$work/idle-baseline" 0); ib_priv=$(med_col "$work/idle-baseline" 1)
read -r f_rss f_priv f_dirty a_rss a_priv a_dirty <<<"$play_mem"
ip_dirty=$(med_col "$work/idle-program" 2); ib_dirty=$(med_col "$work/idle-baseline" 2)
# Where the private memory above the bare window goes, from the same samples.
breakdown=$(python3 "$root/bench/memory_breakdown.py" --markdown "$work"/smaps.program.* -- "$work"/smaps.baseline.*)
mb() { python3 -c "import sys; print(round(float(sys.argv[1]) / 1024, 1))" "$1"; }
priv_diff=$(python3 -c "print(f'{$ip_priv - $ib_priv:+.1f}')")
row "2a. Idle resident memory (VmRSS, median of 3)" "$ip_rss MB" "$ib_rss MB" "$(ratio "$ip_rss" "$ib_rss")" "-" "-"
row "2b. Idle private memory (Private_Clean+Dirty, median of 3)" "$ip_priv MB" "$ib_priv MB" \
  "$(ratio "$ip_priv" "$ib_priv") ($priv_diff MB)" "<= baseline + 15 MB" \
  "$(python3 -c "print('met' if $priv_diff <= 15 else 'MISSED')")"
row "2c. Idle private dirty memory (heap and written pages)" "$ip_dirty MB" "$ib_dirty MB" \
  "$(ratio "$ip_dirty" "$ib_dirty")" "-" "-"
dirty_growth=$(python3 -c "print(f'{($a_dirty - $f_dirty) / 1024:+.2f}')")
row "2d. Private dirty memory after the first mood (device open) -> after all 123 moods" \
  "$(mb "$f_dirty") -> $(mb "$a_dirty") MB ($dirty_growth MB)" "-" "-" "no growth (nothing copied)" \
  "$(python3 -c "print('met' if $a_dirty - $f_dirty <= 128 else 'MISSED')")"
row "2e. Private (clean+dirty) and resident memory, first mood -> all 123 moods" \
  "private $(mb "$f_priv") -> $(mb "$a_priv") MB; resident $(mb "$f_rss") -> $(mb "$a_rss") MB" "-" "-" \
  "grows only by the clip pages read (clean file pages)" "-"

# --- 3. Trigger to sound -----------------------------------------------------
say "trigger to sound: 2 x 123 hotkeys with the latency trace"
XDG_DATA_HOME="$keys_data" PD7_LATENCY_TRACE="$work/trace.txt" start_kept "$title" "$program"; pid=$started_pid
sleep 2
first_key=$(head -1 "$work/keys.txt" | cut -d' ' -f2)
xdotool key "$first_key"; sleep 0.5  # opens the device: not counted
n=0
for pass in 1 2; do
  while read -r _ key; do
    xdotool key "$key"
    n=$((n + 1))
    sleep "0.0$((5 + (n * 37) % 9))"
  done <"$work/keys.txt"
done
sleep 0.5
end_kept "$pid"
read -r hk_med hk_p99 hk_max hk_n hk_presses < <(python3 - "$work/trace.txt" <<'EOF'
import sys, bisect
keys, samples = [], []
for line in open(sys.argv[1]):
    p, ns = line.split()
    (keys if p == '0' else samples).append(int(ns))
samples.sort()
lat = []
for i, k in enumerate(keys[1:], 1):  # the first press opened the device
    j = bisect.bisect_left(samples, k)
    nxt = keys[i + 1] if i + 1 < len(keys) else None
    if j < len(samples) and (nxt is None or samples[j] < nxt):
        lat.append((samples[j] - k) / 1e6)
lat.sort()
at = lambda q: lat[int(q * (len(lat) - 1))]
print(f"{at(0.5):.2f} {at(0.99):.2f} {lat[-1]:.2f} {len(lat)} {len(keys) - 1}")
EOF
)
period=$(python3 -c "print(f'{1000 * 512 / 48000:.2f}')")
row "3a. Grabbed hotkey -> first samples in the callback ($hk_n of $hk_presses presses; median / p99)" \
  "$hk_med / $hk_p99 ms" "$period ms (buffer 512 @ 48 kHz)" "$(ratio "$hk_p99" "$period") (p99)" "within one period" \
  "$(python3 -c "print('met' if $hk_p99 <= $period and $hk_n == $hk_presses else 'MISSED')")"
"$build/bench/player_bench" 300 >"$work/player.txt"
read -r pm_med pm_p99 < <(awk '/median/ {print $2, $5}' "$work/player.txt")
pm_buffer=$(awk '/buffer/ {print $2}' "$work/player.txt")
row "3b. PlayMood -> first samples in the callback (300 plays; median / p99)" \
  "$pm_med / $pm_p99 ms" "$period ms (buffer $pm_buffer frames)" "$(ratio "$pm_p99" "$period") (p99)" "within one period" \
  "$(python3 -c "print('met' if $pm_p99 <= $period and $pm_buffer <= 512 else 'MISSED')")"
say "command to sound: holvena-pd7 --play and holvena-pd7-ctl --play against the running program"
python3 "$root/bench/remote_latency.py" "$program" 100 "$build/app/holvena-pd7-ctl" >"$work/remote.txt"
while read -r label _ ex_med ex_p99 _ tr_med tr_p99 _ n; do
  over=$(python3 -c "print(f'{$ex_med - $tr_med:+.2f}')")
  row "3d. \`$label --play\` exec -> first samples, beside request -> first samples in the same run ($n plays; median / p99)" \
    "$ex_med / $ex_p99 ms" "$tr_med / $tr_p99 ms (in-process)" "$over ms (median)" "<= +5 ms (median)" \
    "$(python3 -c "print('met' if $ex_med - $tr_med <= 5 else 'MISSED')")"
done < <(grep -v '^true ' "$work/remote.txt")
read -r _ _ bare_med bare_p99 _ < <(grep '^true ' "$work/remote.txt")
row "3e. Spawn and exit of /bin/true at the same time (the machine's floor for 3d)" "$bare_med / $bare_p99 ms" "-" "-" "-" "-"
say "trigger to sound through PulseAudio and PipeWire (private servers, null sinks)"
"$build/bench/sound_server_bench" 150 >"$work/server.txt" 2>"$work/server.err" || true
for server in PulseAudio PipeWire; do
  read -r _ _ sv_med sv_p99 _ sv_n sv_plays < <(grep "^$server program " "$work/server.txt" || echo "- - 0 0 0 0 0")
  read -r _ _ sb_med sb_p99 _ sb_n sb_plays < <(grep "^$server baseline " "$work/server.txt" || echo "- - 0 0 0 0 0")
  r_med=$(ratio "$sv_med" "$sb_med"); r_p99=$(ratio "$sv_p99" "$sb_p99")
  row "3c. $server: PlayMood -> first samples in the null sink's monitor ($sv_n of $sv_plays plays; median / p99)" \
    "$sv_med / $sv_p99 ms" "$sb_med / $sb_p99 ms (own client, 512-frame buffer; $sb_n of $sb_plays)" \
    "$r_med / $r_p99" "<= 1.1x (median and p99)" \
    "$(python3 -c "print('met' if '$r_med' != '-' and '$r_p99' != '-' and $r_med <= 1.1 and $r_p99 <= 1.1 and $sv_n == $sv_plays else 'MISSED')")"
done
# A mood on PipeWire is to be heard about as soon as on PulseAudio.
read -r _ _ pa_med pa_p99 _ pa_n pa_plays < <(grep "^PulseAudio program " "$work/server.txt" || echo "- - 0 0 0 0 0")
read -r _ _ pw_med pw_p99 _ pw_n pw_plays < <(grep "^PipeWire program " "$work/server.txt" || echo "- - 0 0 0 0 0")
r_med=$(ratio "$pw_med" "$pa_med"); r_p99=$(ratio "$pw_p99" "$pa_p99")
row "3f. PipeWire against PulseAudio: the two program rows of 3c (median / p99)" \
  "$pw_med / $pw_p99 ms" "$pa_med / $pa_p99 ms (PulseAudio)" "$r_med / $r_p99" "<= 1.2x (median and p99)" \
  "$(python3 -c "print('met' if '$r_med' != '-' and '$r_p99' != '-' and $r_med <= 1.2 and $r_p99 <= 1.2 and $pw_n == $pw_plays and $pa_n == $pa_plays else 'MISSED')")"

# --- 4. Page build -----------------------------------------------------------
say "page build"
QT_QPA_PLATFORM=offscreen "$build/bench/pd7-page-bench" 40 >"$work/pages.txt" 2>"$work/pages.err"
read -r _ pb_med pb_min pb_max pb_n _ pb_first < <(grep '^build' "$work/pages.txt")
pb_create=$(awk '/^create/ {print $2}' "$work/pages.txt")
row "4. Build of all five pages, 123 items (median of $pb_n; min-max)" "$pb_med ms ($pb_min-$pb_max)" \
  "20 ms (limit)" "$(ratio "$pb_med" 20)" "< 20 ms" "$(python3 -c "print('met' if $pb_med < 20 else 'MISSED')")"
row "4b. Main window created with its first build (offscreen)" "$pb_create ms" "-" "-" "-" "-"
# The same with 99 sounds of the user's own on the sixth page (their list
# lives in a data folder of its own, emptied again by the bench).
mkdir -p "$work/user-sounds"
XDG_DATA_HOME="$work/user-sounds" QT_QPA_PLATFORM=offscreen "$build/bench/pd7-page-bench" 40 --user-sounds 99 \
  >"$work/pages99.txt" 2>"$work/pages99.err"
read -r _ pu_med pu_min pu_max pu_n _ _ < <(grep '^build' "$work/pages99.txt")
row "4c. Build of all six pages with 99 user sounds, 222 items (median of $pu_n; min-max)" "$pu_med ms ($pu_min-$pu_max)" \
  "$pb_med ms (five pages)" "$(ratio "$pu_med" "$pb_med")" "< 20 ms" "$(python3 -c "print('met' if $pu_med < 20 else 'MISSED')")"
say "conversion of a user's sound"
"$build/bench/sound_import_bench" 3 >"$work/import.txt" 2>"$work/import.err"
im_speed=$(awk '/^conversion:/ {print $2}' "$work/import.txt")
row "4d. Conversion of a 3-minute 44.1 kHz stereo MP3 to the clip format (best of 3)" "$im_speed s of audio per s" \
  "1 (real time)" "-" "-" "-"

# --- 5. Device ---------------------------------------------------------------
say "device round trips and the full-size upload (umockdev)"
LD_PRELOAD=libumockdev-preload.so.0 "$build/bench/device_bench" --benchmark_format=json >"$work/device.json" 2>"$work/device.err"
read -r dv_prog dv_bare < <(python3 - "$work/device.json" <<'EOF'
import json, sys
b = {x['name']: x for x in json.load(open(sys.argv[1]))['benchmarks']}
print(f"{b['BM_SendAndReceive/min_time:3.000/real_time']['items_per_second']:.0f}",
      f"{b['BM_BareWritePollRead/min_time:3.000/real_time']['items_per_second']:.0f}")
EOF
)
dv_r=$(ratio "$dv_prog" "$dv_bare")
row "5a. Round trips/s: SendAndReceive vs bare write/poll/read" "$dv_prog /s" "$dv_bare /s" "$dv_r" ">= 0.9" \
  "$(python3 -c "print('met' if $dv_r >= 0.9 else 'MISSED')")"
(cd "$work" && mkdir -p up && LD_PRELOAD=libumockdev-preload.so.0 QT_QPA_PLATFORM=offscreen TMPDIR="$work/up" \
  "$build/bench/upload_bench" 10000 >"$work/upload.txt" 2>"$work/upload.err") || true
up_ceiling=$(sed -n 's/.*rate: \([0-9.]*\) s.*/\1/p' "$work/upload.txt")
up_worker=$(sed -n 's/^worker alone: \([a-zA-Z]*\), \([0-9.]*\) s.*/\2 \1/p' "$work/upload.txt")
up_dialog=$(sed -n 's/^with the dialog: .*card \([A-Za-z]*\), \([0-9.]*\) s.*stall \([0-9]*\) ms.*/\2 \1 \3/p' "$work/upload.txt")
read -r upw_s upw_ok <<<"${up_worker:-0 FAILED}"
read -r upd_s upd_card upd_stall <<<"${up_dialog:-0 FAILED 0}"
upw_r=$(ratio "$up_ceiling" "$upw_s"); upd_r=$(ratio "$up_ceiling" "$upd_s")
row "5b. Full-size upload, 43,750 chunks: worker alone ($upw_ok)" "$upw_s s" "$up_ceiling s (bare trips)" \
  "$upw_r of the ceiling" ">= 0.9" "$(python3 -c "print('met' if $upw_r >= 0.9 else 'MISSED')")"
row "5c. Full-size upload with the progress dialog (card $upd_card, longest UI stall $upd_stall ms)" "$upd_s s" \
  "$up_ceiling s (bare trips)" "$upd_r of the ceiling" ">= 0.9" "$(python3 -c "print('met' if $upd_r >= 0.9 else 'MISSED')")"

# --- 6. Instruction counts ---------------------------------------------------
say "instruction counts (callgrind)"
cg() {  # PATH REPEATS: instructions per repeat
  local out="$work/cg.$1"
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
    "$build/bench/pd7-callgrind-paths" "$1" "$2" "$keys_data/HolvenaPd7" >/dev/null 2>"$work/cg.$1.err"
  python3 -c "import sys; t = [l for l in open(sys.argv[1]) if l.startswith(('totals:', 'summary:'))][-1]; print(round(int(t.split()[1]) / int(sys.argv[2]), 1))" "$out" "$2"
}
for item in "crc 10000 6a. Check byte over a frame (39 bytes)" \
            "framing 10000 6b. One SendAndReceive worth of framing, no device" \
            "riff 10000 6c. RIFF WAVE reader over a mood clip" \
            "profile 50 6d. Settings engine re-reading a full settings file (123 hotkeys)"; do
  read -r path reps label <<<"$item"
  p=$(cg "$path" "$reps"); b=$(cg "$path-base" "$reps")
  row "$label" "$p Ir" "$b Ir ($path-base)" "$(ratio "$p" "$b")" "repeatable" "-"
done

# --- The table ---------------------------------------------------------------
table="| Figure | Program | Baseline (same run) | Ratio | Goal | |
|---|---|---|---|---|---|"
for r in "${rows[@]}"; do table+=$'\n'"| ${r//|/ | } |"; done
echo
echo "$table"
echo
echo "$breakdown"

mem_total=$(awk '/^MemTotal:/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo)
cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
{
  echo "# Benchmark results"
  echo
  echo "Command: \`$command_line\` (Release build in \`build-bench\`, own Xvfb, SDL audio driver \`$SDL_AUDIODRIVER\`)."
  echo
  echo "Machine: $(nproc) CPUs ($cpu), $mem_total memory, $(uname -sr); run $(date -u '+%Y-%m-%d %H:%M UTC')."
  echo "The machine is shared: program and baseline are measured in the same run, start-ups alternate."
  echo
  echo "$table"
  echo
  echo "- Start-up: from exec to the MapNotify of the titled window (\`pd7-startwait\`); the panel builds all six"
  echo "  pages before the window is shown. Baseline: \`bench/baseline_window.cpp\`. Both under a private Xvfb"
  echo "  with a private session bus. Row 1 without a compositor: the program shapes its window before mapping"
  echo "  it, with the outline it kept (\`~/.cache/HolvenaPd7/main-window.outline\`) from an earlier start, and"
  echo "  checks that outline against its skins after the first frame. Row 1c is the first start after"
  echo "  installing, which finds no kept outline: it paints the window's skins to compute the outline and keeps"
  echo "  it. Row 1b with xcompmgr running (the window keeps its rectangle, no outline)."
  echo "- Memory: \`/proc/PID/status\` VmRSS and \`/proc/PID/smaps_rollup\` Private_Clean+Private_Dirty, 3 s after"
  echo "  the window was mapped. The moods are started by their hotkeys (a settings file with a hotkey for each,"
  echo "  written by \`pd7-hotkey-config\`, pressed with xdotool); each plays 0.15 s and is cut off by the next."
  echo "- Trigger to sound: \`PD7_LATENCY_TRACE\` timestamps where the grabbed key press is matched and where the"
  echo "  audio callback copies a new clip's first samples; PlayMood from \`bench/player_bench.cpp\`."
  echo "  The SDL disk driver has no sound server behind it, so nothing is added after the callback there."
  echo "- Sound servers: \`bench/sound_server_bench.cpp\` starts a private PulseAudio and a private PipeWire"
  echo "  (pipewire, wireplumber, pipewire-pulse) server with a null sink, and alternates PlayMood with a minimal"
  echo "  libpulse client of the same 512-frame buffer writing the same clip; both are timed to the clip's onset"
  echo "  in the sink's monitor (2.7 ms pieces), less the onset's offset in the clip. On PipeWire the program"
  echo "  plays through SDL's PipeWire driver, the baseline client through PipeWire's PulseAudio service."
  echo "- Idle private memory above the bare window, by mapping (\`bench/memory_breakdown.py\` over the smaps of"
  echo "  the 2b samples; each row the median of the 3 starts; file pages count when no other process maps them):"
  echo
  echo "$breakdown"
  echo
  echo "- Device: \`device_bench\` and \`upload_bench\` over the umockdev-emulated card."
  echo "- Instruction counts: \`valgrind --tool=callgrind --collect-atstart=no\`, only the measured loop collected,"
  echo "  per repetition; each baseline is the least work of the same kind (see \`bench/callgrind_paths.cpp\`)."
} >"$root/bench/RESULTS.md"
echo
echo "Written: bench/RESULTS.md"
