#!/bin/sh
# The full-disk settings check on a 256 KiB tmpfs in a private mount
# namespace, so nothing is left mounted whatever happens. Skipped (77) where
# no such mount can be had (not root and no user namespaces, or mounts
# refused by the machine's confinement).
#   fulldisk_short.sh PROGRAM CHANGES
program=$1
changes=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/pd7-fulldisk.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
mount_probe='mount -t tmpfs -o size=4k pd7-probe "$1"'
if unshare -m --propagation private sh -c "$mount_probe" probe "$dir" 2>/dev/null; then
  ns="unshare -m --propagation private"
elif unshare -r -m sh -c "$mount_probe" probe "$dir" 2>/dev/null; then
  ns="unshare -r -m"
else
  echo "no private tmpfs mount here: skipped"
  exit 77
fi
$ns sh -c 'mount -t tmpfs -o size=256k,mode=700 pd7-full "$1" && exec "$2" "$1" --changes "$3"' \
  fulldisk "$dir" "$program" "$changes"
