#!/usr/bin/env bash
# The long fault-injection runs (not part of the test run; a few iterations
# of each run there under the label stress-short):
#   settings: SIGKILL at random moments while settings are written, and
#             writes on a full file system (a small tmpfs; needs root);
#   device:   uploads unplugged at a random chunk, a card sending garbage at
#             full speed, each followed by a good upload after replug;
#   audio:    play/stop/play cycles over every mood clip (SDL dummy driver)
#             without growth of memory, descriptors or threads; the sound
#             device taken away mid-clip, over and over (a private
#             PulseAudio or PipeWire server killed, or its only sink unloaded);
#   input:    the real program under a private Xvfb, a hotkey held down and
#             a burst of a thousand hotkey presses, run again and again.
# scripts/stress.sh [--quick]   (--quick: a tenth of the counts)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kills=400 uploads=100 garbage=60 cycles=10000 changes=300 losses=50 bursts=10
if [ "${1:-}" = "--quick" ]; then
  kills=40 uploads=10 garbage=6 cycles=1000 changes=30 losses=5 bursts=1
fi
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build"
. "$top/scripts/lib-xvfb.sh"
bin="$top/build/tests"

work=$(mktemp -d /tmp/pd7-stress.XXXXXX)
mounted=""
xvfb_pid=""
cleanup() {
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

status=0
results=()
run() { # name command...
  local name=$1
  shift
  local t0 rc=0
  t0=$(date +%s)
  echo "== $name"
  "$@" 2>"$work/$name.err" | tee "$work/$name.out" || rc=$?
  if [ $rc -ne 0 ]; then
    status=1
    tail -20 "$work/$name.err"
  fi
  results+=("$(printf '%-22s %-6s %4d s  %s' "$name" "$([ $rc -eq 0 ] && echo ok || echo FAILED)" \
    $(( $(date +%s) - t0 )) "$(grep -v '^ ' "$work/$name.out" | tail -1)")")
}

mkdir -p "$work/killloop"
run settings-killloop "$bin/settings/pd7_settings_killloop" --kills "$kills" --dir "$work/killloop"

if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$work/full"
  mount -t tmpfs -o size=256k,mode=700 pd7-full "$work/full"
  mounted="$work/full"
  run settings-fulldisk "$bin/stress/pd7_settings_fulldisk" "$work/full" --changes "$changes"
  umount "$work/full"
  mounted=""
else
  echo "== settings-fulldisk skipped: mounting a small tmpfs needs root"
  results+=("settings-fulldisk      skipped (needs root for the tmpfs mount)")
fi

mkdir -p "$work/tmp"
run device-stress env LD_PRELOAD=libumockdev-preload.so.0 TMPDIR="$work/tmp" \
  "$bin/stress/pd7_device_stress" --uploads "$uploads" --garbage-seconds "$garbage"

run audio-stress env SDL_AUDIODRIVER=dummy "$bin/stress/pd7_audio_stress" --cycles "$cycles"

run audio-device-loss "$bin/player/mood_player_deviceloss_test" --gtest_repeat="$losses" --gtest_brief=1

# The end-to-end hotkey runs, each on a fresh program.
input_runs() {
  local i
  for i in $(seq 1 "$bursts"); do
    python3 "$top/tests/e2e/hotkeys_test.py" "$top/build/app/holvena-pd7" "$top/build/tools/clipsynth/clips" \
      Hotkeys.test_a_held_hotkey_plays_its_clip_once \
      Hotkeys.test_a_burst_of_presses_cuts_every_clip_off_and_leaves_the_last_playing || return 1
  done
  echo "input: $bursts x (held hotkey, 1,000-press burst) passed"
}
pd7_start_xvfb "$work"
run input-hotkeys input_runs

echo
printf '%s\n' "${results[@]}"
exit $status
