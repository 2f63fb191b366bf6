#!/usr/bin/env bash
# emulation.sh QEMU: makes the Linux programs of the row of
# cmake/architectures.tsv whose qemu column is QEMU runnable on this machine,
# and tells whether they are.
#
# Where the kernel runs them itself, nothing is done. Otherwise qemu's
# user-mode emulator (Debian's qemu-user-static) is registered for their ELF
# programs through binfmt_misc, with the F flag, so that the kernel keeps the
# emulator open and it works in every mount namespace and under chroot-like
# launchers; registering needs root. binfmt_misc is mounted first where it
# is not. An existing registration that takes those programs is left as it
# is, and nothing is ever unregistered. The ELF header matched and its mask come from the row's
# word size, byte order and machine (scripts/binfmt.py binfmt).
#
# Ends as passed: those programs run; the last line printed says how.
# Ends as skipped: they cannot be had here; the one line printed says why.
# Ends as broken: the setup is broken (no such row, a registration refused
# as malformed); the last line says what.
set -uo pipefail
here=$(dirname "$0")
. "$here/lib.sh"

qemu=${1:?usage: emulation.sh QEMU (a qemu name of cmake/architectures.tsv)}
binfmt=/proc/sys/fs/binfmt_misc
table() { python3 "$here/binfmt.py" "$@"; }

# Also rejects a name that no row has.
facts=$(table binfmt "$qemu" 2>&1) || broken "no binfmt_misc pattern for '$qemu': ${facts##*$'\n'}"
read -r magic mask <<<"$facts"

registered() {
  [ -e "$binfmt/status" ] || return 1
  local name
  name=$(table registered "$qemu" "$binfmt") || return 1
  echo "$qemu programs run through the binfmt_misc registration already there ($name)"
}

# The registration goes first: while one stands, the kernel hands it every
# such program, and the native probe would answer for it.
registered && exit 0
table native "$qemu"
case $? in
  0) echo "$qemu programs run natively"; exit 0 ;;
  1) ;;
  *) broken "cannot tell whether the kernel runs $qemu programs itself" ;;
esac

emulator=/usr/bin/qemu-$qemu-static
[ -x "$emulator" ] ||
  skip "no $qemu emulation: $emulator is not installed (Debian package qemu-user-static)"
[ "$(id -u)" -eq 0 ] || skip "no $qemu emulation: registering qemu with binfmt_misc needs root"
if [ ! -e "$binfmt/register" ]; then
  mkdir -p "$binfmt" 2>/dev/null
  mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
    skip "no $qemu emulation: binfmt_misc cannot be mounted here"
fi
registered && exit 0
if ! error=$(printf ':qemu-%s:M::%s:%s:%s:F\n' "$qemu" "$magic" "$mask" "$emulator" 2>&1 \
  >"$binfmt/register"); then
  case $error in
    *"Invalid argument"* | *"File exists"*)
      broken "binfmt_misc refused the registration of $emulator as malformed: $error" ;;
    *) skip "no $qemu emulation: binfmt_misc refused the registration of $emulator: $error" ;;
  esac
fi
registered >/dev/null || broken "qemu-$qemu was registered but binfmt_misc does not show it enabled"
echo "$qemu programs run under $emulator, registered with binfmt_misc"
