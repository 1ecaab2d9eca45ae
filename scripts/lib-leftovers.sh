# Sourced by the test scripts: the test suite must leave the user's home and
# /tmp as it found them. pd7_list_places <out-file> <ignored-prefix>... lists
# what is there now: every entry of the home, files and links with their
# size and modification time (so that a changed settings file counts as much
# as a new one), and every entry of /tmp to depth 3 (by name: what other
# programs keep writing there is not the tests'); pd7_check_leftovers
# <before> <ignored-prefix>... lists it again and fails, naming them, if
# entries appeared or changed in between. Paths below an ignored prefix (the
# source tree, the test command's own work folder, and those named in
# PD7_LEFTOVERS_IGNORE, colon-separated, for a machine where another program
# is known to make files in /tmp meanwhile) do not count. A folder counts by
# its name only: its time changes with every entry made or removed in it.
pd7_list_places() {
  local out=$1
  shift
  # Ignored prefixes are pruned where find meets them.
  local prune=(-path /tmp/.X11-unix)
  local p
  local extra=()
  [ -n "${PD7_LEFTOVERS_IGNORE:-}" ] && IFS=: read -r -a extra <<<"$PD7_LEFTOVERS_IGNORE"
  for p in "$@" "${extra[@]}"; do
    [ -n "$p" ] && prune+=(-o -path "${p%/}")
  done
  {
    find "$HOME" -xdev \( "${prune[@]}" \) -prune -o \
      \( -type d -printf '%p\t\n' \) -o -printf '%p\t%s %T@\n' 2>/dev/null || true
    find /tmp -xdev -maxdepth 3 \( "${prune[@]}" \) -prune -o -printf '%p\t\n' 2>/dev/null || true
  } | LC_ALL=C sort -T "$(dirname "$out")" >"$out"
}

pd7_check_leftovers() {
  local before=$1
  shift
  local after
  after="$before.after"
  pd7_list_places "$after" "$@" "$after"
  local new
  new=$(LC_ALL=C comm -13 "$before" "$after" | cut -f1)
  rm -f "$after"
  if [ -n "$new" ]; then
    echo "The tests left these behind in the home or /tmp (new or changed):" >&2
    printf '%s\n' "$new" | sed 's/^/  /' >&2
    return 1
  fi
  echo "== the tests left nothing behind in $HOME or /tmp"
}
