# Sourced by the test scripts: the test suite must leave the user's home and
# /tmp as it found them. pd7_list_places <out-file> <ignored-prefix>... lists
# what is there now; pd7_check_leftovers <before> <ignored-prefix>... lists it
# again and fails, naming them, if entries appeared in between. Paths below
# an ignored prefix (the source tree, the test command's own work folder)
# do not count.
pd7_list_places() {
  local out=$1
  shift
  {
    find "$HOME" -xdev -maxdepth 3 2>/dev/null || true
    find /tmp -xdev -maxdepth 1 2>/dev/null || true
  } | while IFS= read -r path; do
    local keep=1
    # The X servers' shared socket folder: the first X server on a fresh
    # system makes it, and it stays, as on any desktop.
    for prefix in "$@" /tmp/.X11-unix; do
      case "$path" in "$prefix"|"$prefix"/*) keep=0 ;; esac
    done
    if [ $keep -eq 1 ]; then printf '%s\n' "$path"; fi
  done | sort >"$out"
}

pd7_check_leftovers() {
  local before=$1
  shift
  local after
  after=$(mktemp)
  pd7_list_places "$after" "$@" "$after"
  local new
  new=$(comm -13 "$before" "$after")
  rm -f "$after"
  if [ -n "$new" ]; then
    echo "The tests left these behind in the home or /tmp:" >&2
    printf '  %s\n' $new >&2
    return 1
  fi
  echo "== the tests left nothing behind in $HOME or /tmp"
}
