#!/usr/bin/env bash
# emulation.sh DEBIAN QEMU: makes the Linux programs of the row of
# cmake/architectures.tsv whose Debian architecture is DEBIAN and whose qemu
# name is QEMU runnable on this machine, and tells whether they are.
#
# Debian's arch-test answers whether they run here, natively or through any
# binfmt_misc registration already there; if they do, nothing is done, and
# that registration is left as it is, whatever its name and flags.
# Otherwise qemu's user-mode emulator is registered for them with
# qemu-user-static's own line, /usr/lib/binfmt.d/qemu-QEMU.conf, or, for
# i386, for which Debian has none, ours in the same form
# (cmake/binfmt/qemu-i386.conf). Their flags: the kernel keeps the emulator
# open (F), so that it works in every mount namespace and under chroot-like
# launchers, and hands it the program's own argv[0] (P). Registering needs
# root; binfmt_misc is mounted first where it is not. Nothing is ever
# unregistered: a registration of that name that does not run them
# (disabled, or its emulator gone) is left to whoever made it, and the
# programs are skipped, with the command that removes it.
#
# Ends as passed: those programs run; the last line printed says how.
# Ends as skipped: they cannot be had here; the one line printed says why.
# Ends as broken: the setup is broken (an entry refused as malformed, or
# registered and still not running them); the last line says what.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

debian=${1:-} qemu=${2:-}
[ -n "$qemu" ] || broken "usage: emulation.sh DEBIAN QEMU (the Debian architecture and the qemu name of a row of cmake/architectures.tsv)"
binfmt=/proc/sys/fs/binfmt_misc
command -v arch-test >/dev/null ||
  skip "no $debian emulation: arch-test, which tells whether its programs run, is not installed (Debian package arch-test)"

# registered NAME: what binfmt_misc shows of the registration NAME.
registered() {
  echo "$(head -n 1 "$binfmt/$1"), $(grep -m 1 '^interpreter ' "$binfmt/$1")"
}

# runs: exits 0, saying how, where the programs run here.
runs() {
  arch-test "$debian" >/dev/null 2>&1 || return 1
  if arch-test -n "$debian" >/dev/null 2>&1; then
    echo "$debian programs run natively"
  else
    echo "$debian programs run through binfmt_misc$([ -e "$binfmt/qemu-$qemu" ] && echo " (qemu-$qemu: $(registered "qemu-$qemu"))")"
  fi
}

runs && exit 0
entry=/usr/lib/binfmt.d/qemu-$qemu.conf
[ -e "$entry" ] || entry=$(dirname "$here")/cmake/binfmt/qemu-$qemu.conf
[ -e "$entry" ] ||
  skip "no $debian emulation: no binfmt_misc entry for qemu-$qemu (/usr/lib/binfmt.d/qemu-$qemu.conf, Debian package qemu-user-static)"
line=$(grep -v '^#' "$entry" | grep -m 1 .)
IFS=: read -r _ name _ _ _ _ interpreter _ <<<"$line"
[ -x "$interpreter" ] ||
  skip "no $debian emulation: $interpreter, the emulator that $entry names, is not installed (Debian package qemu-user-static)"
[ "$(id -u)" -eq 0 ] || skip "no $debian emulation: registering $entry with binfmt_misc needs root"
if [ ! -e "$binfmt/register" ]; then
  mkdir -p "$binfmt" 2>/dev/null
  mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
    skip "no $debian emulation: binfmt_misc cannot be mounted here"
  runs && exit 0
fi
[ ! -e "$binfmt/$name" ] ||
  skip "no $debian emulation: the binfmt_misc registration $name that is there ($(registered "$name"))" \
    "does not run them; echo -1 > $binfmt/$name removes it"
if ! error=$(printf '%s\n' "$line" 2>&1 >"$binfmt/register"); then
  # Registered at the same moment by another (two stages at once).
  runs && exit 0
  case $error in
    *"Invalid argument"*) broken "binfmt_misc refused $entry as malformed: $error" ;;
    *) skip "no $debian emulation: binfmt_misc refused $entry: $error" ;;
  esac
fi
arch-test "$debian" >/dev/null 2>&1 ||
  broken "$entry is registered with binfmt_misc ($name), and $debian programs still do not run"
echo "$debian programs run under $interpreter, registered with binfmt_misc from $entry"
