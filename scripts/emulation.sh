#!/usr/bin/env bash
# emulation.sh ARCH: makes Linux programs built for ARCH (i386, aarch64 or
# s390x) runnable on this machine, and tells whether they are.
#
# Where the kernel runs ARCH itself, nothing is done. Otherwise qemu's
# user-mode emulator (Debian's qemu-user-static) is registered for ARCH's ELF
# programs through binfmt_misc, with the F flag, so that the kernel keeps the
# emulator open and it works in every mount namespace and under chroot-like
# launchers. binfmt_misc is mounted first where it is not. An existing
# registration for ARCH is left as it is, and nothing is ever unregistered.
#
# Exit status 0: ARCH programs run; the last line printed says how.
# Exit status 1: they cannot be had here; the one line printed says why.
set -uo pipefail

arch=${1:?usage: emulation.sh i386|aarch64|s390x}
binfmt=/proc/sys/fs/binfmt_misc

# The ELF header that binfmt_misc matches, and the mask over it: class, byte
# order and version in bytes 4-6, executable or shared object in 16-17, the
# machine in 18-19. The same values as qemu's own binfmt configuration.
case $arch in
  i386)
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    native_machines='i386 i486 i586 i686 x86_64' ;;
  aarch64)
    magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
    mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    native_machines='aarch64' ;;
  s390x)
    magic='\x7fELF\x02\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x16'
    mask='\xff\xff\xff\xff\xff\xff\xff\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff'
    native_machines='s390x' ;;
  *)
    echo "emulation.sh: unknown architecture $arch" >&2
    exit 2 ;;
esac

# The magic as binfmt_misc prints it back in its status files: lower-case hex.
magic_hex=$(printf '%b' "$magic" | od -An -tx1 -v | tr -d ' \n')

# True when some registration already matches ARCH's programs (whatever its
# name: qemu-i386 by hand, qemu-aarch64 by systemd-binfmt, ...).
registered() {
  local entry
  for entry in "$binfmt"/*; do
    case ${entry##*/} in register | status) continue ;; esac
    grep -qx 'enabled' "$entry" 2>/dev/null || continue
    grep -q "^magic $magic_hex\$" "$entry" 2>/dev/null && return 0
  done
  return 1
}

# True when the kernel itself runs ARCH's programs. For i386 on x86-64 that
# depends on the kernel's build, so a tiny static program is tried, while no
# registration stands in the way.
runs_natively() {
  local machine
  machine=$(uname -m)
  case " $native_machines " in *" $machine "*) ;; *) return 1 ;; esac
  [ "$arch" != i386 ] || [ "$machine" != x86_64 ] && return 0
  command -v i686-linux-gnu-gcc >/dev/null || return 1
  local probe
  probe=$(mktemp -d) || return 1
  printf 'void _start(void) { __asm__ volatile("int $0x80" :: "a"(1), "b"(0)); }\n' \
    >"$probe/probe.c"
  i686-linux-gnu-gcc -static -nostdlib -O1 -o "$probe/probe" "$probe/probe.c" 2>/dev/null &&
    "$probe/probe" 2>/dev/null
  local status=$?
  rm -rf "$probe"
  return $status
}

if [ -d "$binfmt" ] && [ -e "$binfmt/status" ] && registered; then
  echo "$arch programs run through the binfmt_misc registration already there"
  exit 0
fi
if runs_natively; then
  echo "$arch programs run natively"
  exit 0
fi

emulator=/usr/bin/qemu-$arch-static
if [ ! -x "$emulator" ]; then
  echo "no $arch emulation: $emulator is not installed (Debian package qemu-user-static)"
  exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "no $arch emulation: registering qemu with binfmt_misc needs root"
  exit 1
fi
if [ ! -e "$binfmt/register" ]; then
  mkdir -p "$binfmt" 2>/dev/null
  if ! mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null; then
    echo "no $arch emulation: binfmt_misc cannot be mounted here"
    exit 1
  fi
fi
if registered; then
  echo "$arch programs run through the binfmt_misc registration already there"
  exit 0
fi
if ! printf ':qemu-%s:M::%s:%s:%s:F\n' "$arch" "$magic" "$mask" "$emulator" \
  >"$binfmt/register" 2>/dev/null; then
  echo "no $arch emulation: binfmt_misc refused the registration of $emulator"
  exit 1
fi
echo "$arch programs run under $emulator, registered with binfmt_misc"
