#!/usr/bin/env bash
# fresh-debian.sh STEP: the README's commands on a machine that has never seen
# this project. A plain Debian 12 root (mmdebstrap, variant minbase, with git
# and ca-certificates), a clone of the commit under test in it, and one step
# run inside it as root, in a chroot with /proc and /dev and the clone as its
# working folder:
#
#   example  the README's first command, scripts/example.sh, which must end
#            with the example's line as README.md shows it; then, in the
#            same root, the commands of README.md's Install section, as
#            scripts/documents.py reads them from it (install-script):
#            the .deb built, installed, its page shown and removed, the
#            same installed on the PATH and removed, each of which must
#            pass; the package must depend on libc6, and nothing of the
#            program may be left. The commands of the other sections are
#            named as left out, with why.
#   stages   the test command's install, scripts and test stages
#            (scripts/test.sh install scripts test), which must pass
#
# The root is made once into the cache (KESTRELMOOR3_FRESH_DEBIAN_CACHE,
# default /var/cache/kestrelmoor3/fresh-debian) as a tarball; every run
# unpacks an untouched copy of it into build/fresh-debian/STEP/root and
# removes it at the end. The step runs in a mount namespace and a PID
# namespace of its own: its mounts and every process it leaves behind end
# with it, whatever its outcome. Each step's output is kept in
# build/fresh-debian/STEP/*.log; a step that fails is named, with the end of
# its log.
#
# Ends as passed, failed (the step failed), skipped (not root, or the tree
# has uncommitted changes, so its commit is not what is here) or broken (the
# check itself could not be set up), and says why in one line.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
started=$SECONDS

step=${1:-}
case $step in
example) inside="scripts/example.sh" limit=30m ;;
stages) inside="CI=${CI:-} scripts/test.sh install scripts test" limit=50m ;;
*) broken "usage: scripts/fresh-debian.sh example|stages" ;;
esac

[ "$(id -u)" -eq 0 ] || skip "a chroot with its own mounts needs root"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  skip "the tree has uncommitted changes: a clone of its commit would not test them"
ensure_needs fresh-debian

suite=bookworm
cache=${KESTRELMOOR3_FRESH_DEBIAN_CACHE:-/var/cache/kestrelmoor3/fresh-debian}
tarball=$cache/$suite-minbase.tar
work=$PWD/build/fresh-debian/$step
root=$work/root
expected=$(grep -m 1 '^build/primes.txt: ' README.md) || broken "README.md shows no line of the example's result"
if [ "$step" = example ]; then
  install_script=$(python3 scripts/documents.py install-script README.md) ||
    broken "scripts/documents.py cannot read README.md's install commands"
  left_out=$(python3 scripts/documents.py left-out README.md) || broken "scripts/documents.py cannot read README.md"
fi

# logged NAME COMMAND...: runs it with its output in $work/NAME.log; where it
# fails, the end of that log and the step's name end the check.
logged() {
  local name=$1 status=0
  shift
  "$@" >"$work/$name.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] && return 0
  tail -n 30 "$work/$name.log"
  failed "$name ended with status $status after $((SECONDS - started)) s (the end of $work/$name.log above)"
}

# Anything left mounted below the root would make removing it reach outside:
# the namespace's mounts are gone once its last process is, and the removal
# stays on the root's own filesystem all the same.
remove_root() {
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "fresh-debian: $root still has mounts; left in place" >&2
    return 0
  fi
  rm -rf --one-file-system "$root"
}

mkdir -p "$cache"
if [ ! -f "$tarball" ] || [ ! -s "$tarball" ]; then
  rm -rf "$tarball"
  echo "== A plain Debian $suite root, made once into $tarball"
  # mmdebstrap takes the format from the name too: the one being written
  # ends in .tar like the one kept.
  rm -rf "$cache/new.tar"
  mmdebstrap --variant=minbase --format=tar --include=git,ca-certificates "$suite" "$cache/new.tar" \
    >"$cache/mmdebstrap.log" 2>&1 || {
    tail -n 30 "$cache/mmdebstrap.log"
    rm -rf "$cache/new.tar"
    broken "mmdebstrap could not make a Debian $suite root (the end of $cache/mmdebstrap.log above)"
  }
  mv "$cache/new.tar" "$tarball"
fi

remove_root
mkdir -p "$root"
trap remove_root EXIT
tar -xf "$tarball" -C "$root" || broken "could not unpack $tarball into $root"
# Name resolution as the machine has it, for apt inside.
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
commit=$(git rev-parse HEAD)
git clone -q --no-local "$PWD" "$root/srv/kestrelmoor3" || broken "git clone of this repository into the root failed"
git -C "$root/srv/kestrelmoor3" checkout -q --detach "$commit" || broken "checkout of $commit in the root failed"

# in_root NAME LIMIT COMMAND: runs the bash COMMAND in the clone inside the
# root, as a fresh root login would (HOME, PATH), for at most LIMIT.
in_root() {
  logged "$1" timeout --kill-after=1m "$2" \
    unshare --mount --pid --fork --kill-child --propagation private -- \
    bash -c 'mount -t proc proc "$1/proc" && mount --rbind /dev "$1/dev" &&
      exec chroot "$1" /usr/bin/env -i HOME=/root TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "cd /srv/kestrelmoor3 && $2" </dev/null' fresh-debian "$root" "$3"
}

echo "== $step in a plain Debian $suite root, as root: $inside"
in_root "$step" "$limit" "$inside"
tail -n 3 "$work/$step.log"

if [ "$step" = example ]; then
  last=$(grep -av '^$' "$work/$step.log" | tail -n 1)
  [ "$last" = "$expected" ] || failed "the example ended with \"$last\", not README.md's \"$expected\""
  echo "== README.md's install commands, in the same root (their output in $work/install.log)"
  echo "$left_out" | sed 's/^/left out: /'
  # The package must be the released one, with the Depends that
  # dpkg-shlibdeps gives (CPack leaves it out without dpkg-dev), and both
  # removals must leave nothing of the program.
  in_root install 15m "$install_script
depends=\$(dpkg-deb -f build/release/packages/kestrelmoor3_*.deb Depends)
case \$depends in libc6*) ;; *) echo \"the package's Depends is '\$depends', not libc6's\"; exit 1 ;; esac
if command -v Kestrelmoor3 || man -w Kestrelmoor3; then echo 'Kestrelmoor3 is still installed'; exit 1; fi"
  grep -a '^+ README.md:' "$work/install.log"
fi
echo "fresh-debian: PASSED: $step on a plain Debian $suite root in $((SECONDS - started)) s"
