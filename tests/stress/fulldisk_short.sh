#!/bin/sh
# The full-disk settings check on a 256 KiB tmpfs in a private mount
# namespace, so nothing is left mounted whatever happens. Skipped (77) where
# no such namespace can be had (not root and no user namespaces).
#   fulldisk_short.sh PROGRAM CHANGES
program=$1
changes=$2
if unshare -m --propagation private true 2>/dev/null; then
  ns="unshare -m --propagation private"
elif unshare -r -m true 2>/dev/null; then
  ns="unshare -r -m"
else
  echo "no private mount namespace here: skipped"
  exit 77
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/pd7-fulldisk.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
$ns sh -c 'mount -t tmpfs -o size=256k,mode=700 pd7-full "$1" && exec "$2" "$1" --changes "$3"' \
  fulldisk "$dir" "$program" "$changes"
