#!/usr/bin/env bash
# Proves that the README's test command works on a fresh Debian 12 or 13:
# makes a minimal system of that release with debootstrap (plus git, nothing
# else), clones this repository into it, and runs scripts/test.sh there as a
# new user's machine would, with a clean environment. Reports the time and
# the result.
#
#   scripts/fresh-check.sh [--check] [--refresh] [RELEASE]
#     RELEASE    12 or bookworm (the default), 13 or trixie
#     --check    only say whether the check can run here (exit 0) or why not
#                (exit 3), and do nothing else
#     --refresh  build the cached base system anew
#
# The base system is cached per release (PD7_FRESH_CACHE, default
# /var/cache/pd7-fresh-check) so that later runs skip debootstrap. When
# PD7_SKIP_REPORT_DIR is set, the lists of skipped cases the run kept
# (scripts/lib-skips.sh) are copied there. The
# Debian archive is the one this machine's apt already uses, read from its
# sources. Everything runs inside a private mount namespace, so the mounts
# the chroot needs vanish with it whatever way the run ends; the work folder
# is removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
suite=bookworm
check_only=0
refresh=0
for arg in "$@"; do
  case "$arg" in
    --check) check_only=1 ;;
    --refresh) refresh=1 ;;
    12|bookworm) suite=bookworm ;;
    13|trixie) suite=trixie ;;
    *) echo "usage: scripts/fresh-check.sh [--check] [--refresh] [12|bookworm|13|trixie]" >&2; exit 2 ;;
  esac
done
cache=${PD7_FRESH_CACHE:-/var/cache/pd7-fresh-check}
base="$cache/$suite-minbase-git.tar"

cannot() {
  echo "fresh-check: cannot run here: $*" >&2
  exit 3
}

# The URI apt uses for a suite of the Debian archive (main component), from
# deb822 .sources files or one-line sources.list entries.
debian_uri() {
  local want=$1
  python3 - "$want" <<'EOF'
import glob, sys
want = sys.argv[1]
def deb822(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    for para in text.split("\n\n"):
        fields = {}
        key = None
        for line in para.splitlines():
            if line.startswith("#") or not line.strip():
                continue
            if line[0] in " \t" and key:
                fields[key] += " " + line.strip()
                continue
            key, _, value = line.partition(":")
            key = key.strip().lower()
            fields[key] = value.strip()
        if fields.get("enabled", "yes").lower() == "no":
            continue
        if "deb" in fields.get("types", "").split() and want in fields.get("suites", "").split() \
                and "main" in fields.get("components", "").split():
            yield fields.get("uris", "").split()[0]
def oneline(path):
    for line in open(path, encoding="utf-8", errors="replace"):
        words = line.split("#")[0].split()
        if len(words) >= 4 and words[0] == "deb":
            rest = words[1:]
            if rest[0].startswith("["):
                while rest and not rest[0].endswith("]"):
                    rest = rest[1:]
                rest = rest[1:]
            if len(rest) >= 3 and rest[1] == want and "main" in rest[2:]:
                yield rest[0]
found = []
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    found += list(deb822(path))
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        found += list(oneline(path))
    except OSError:
        pass
if found:
    print(found[0])
EOF
}

[ "$(id -u)" -eq 0 ] || cannot "it needs root (debootstrap, chroot, mounts)"
command -v unshare >/dev/null || cannot "unshare is missing (util-linux)"
# The archive that serves this machine's own release serves the other one
# too, when the sources name only one of them.
other=bookworm
[ "$suite" = bookworm ] && other=trixie
archive=$(debian_uri "$suite")
[ -n "$archive" ] || archive=$(debian_uri "$other")
[ -n "$archive" ] || cannot "this machine's apt sources name no Debian archive for $suite or $other"
security=$(debian_uri "$suite-security")
[ -n "$security" ] || security=$(debian_uri "$other-security")
if [ ! -f "$base" ] || [ $refresh -eq 1 ]; then
  if ! command -v debootstrap >/dev/null; then
    if [ $check_only -eq 1 ]; then
      apt-cache policy debootstrap 2>/dev/null | grep -q 'Candidate: [0-9]' \
        || cannot "debootstrap is not installed and apt cannot find it"
    else
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null \
        || cannot "debootstrap is not installed and could not be installed"
    fi
  fi
  # Reachable: the archive answers for the suite's Release file.
  python3 - "$archive/dists/$suite/Release" <<'EOF' || cannot "the Debian archive is not reachable"
import sys, urllib.request
urllib.request.urlopen(sys.argv[1], timeout=20).read(64)
EOF
fi
if [ $check_only -eq 1 ]; then
  echo "fresh-check: can run (archive from this machine's apt sources)"
  exit 0
fi

start=$(date +%s)
mkdir -p "$cache"
if [ ! -f "$base" ] || [ $refresh -eq 1 ]; then
  echo "== fresh-check: making the base system (debootstrap --variant=minbase $suite)"
  stage=$(mktemp -d "$cache/stage.XXXXXX")
  trap 'rm -rf "$stage"' EXIT
  debootstrap --variant=minbase "$suite" "$stage/root" "$archive" >"$stage/debootstrap.log" 2>&1 \
    || { tail -20 "$stage/debootstrap.log" >&2; exit 1; }
  {
    echo "deb $archive $suite main"
    echo "deb $archive $suite-updates main"
    [ -n "$security" ] && echo "deb $security $suite-security main"
  } >"$stage/root/etc/apt/sources.list"
  cp /etc/resolv.conf "$stage/root/etc/resolv.conf"
  chroot "$stage/root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    sh -c 'apt-get update -q && apt-get install -y -q --no-install-recommends git ca-certificates && apt-get clean' \
    >"$stage/git.log" 2>&1 || { tail -20 "$stage/git.log" >&2; exit 1; }
  tar -C "$stage/root" -cf "$base.new" .
  mv "$base.new" "$base"
  rm -rf "$stage"
  trap - EXIT
  echo "== fresh-check: base system cached in $base ($(( $(date +%s) - start )) s)"
fi

work=$(mktemp -d /var/tmp/pd7-fresh.XXXXXX)
cleanup() {
  # The mounts live in the namespace below and are gone with it; should one
  # outlive it (a namespace that could not be made private), they go here.
  for m in run dev/shm dev/pts dev sys proc; do
    mountpoint -q "$work/root/$m" 2>/dev/null && umount -l "$work/root/$m"
  done
  mountpoint -q "$work/root" 2>/dev/null && umount -l "$work/root"
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
mkdir "$work/root"
tar -C "$work/root" -xf "$base"
cp /etc/resolv.conf "$work/root/etc/resolv.conf"
# The repository as committed, cloned the way a user clones it.
git clone -q --no-local "$top" "$work/root/root/holvena-pd7"

echo "== fresh-check: running the README's test command in a fresh $suite system"
status=0
unshare --mount --propagation private --pid --fork --kill-child -- /bin/bash -s "$work/root" <<'EOF' || status=$?
set -euo pipefail
root=$1
# The new root is a mount point, as / is on every booted system: tests that
# make private mounts of their own (unshare --mount) need that.
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mkdir -p "$root/dev/shm"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
# /run as a booted system has it: a tmpfs with systemd-logind's folders,
# which the sound server's session manager watches (it ends without them).
mount -t tmpfs -o mode=755 run "$root/run"
mkdir -p "$root/run/lock" "$root/run/systemd/seats" "$root/run/systemd/sessions" \
  "$root/run/systemd/users" "$root/run/systemd/machines"
exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 TERM=dumb CI=true PD7_SKIP_REPORT_DIR=/root/skip-report \
  /bin/bash -c 'cd /root/holvena-pd7 && scripts/test.sh'
EOF
if [ -n "${PD7_SKIP_REPORT_DIR:-}" ] && [ -d "$work/root/root/skip-report" ]; then
  mkdir -p "$PD7_SKIP_REPORT_DIR"
  cp "$work/root/root/skip-report/"* "$PD7_SKIP_REPORT_DIR/"
fi
took=$(( $(date +%s) - start ))
if [ $status -eq 0 ]; then
  echo "== fresh-check ($suite): PASSED in $took s"
else
  echo "== fresh-check ($suite): FAILED (exit $status) after $took s"
fi
exit $status
