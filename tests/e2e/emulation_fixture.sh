#!/usr/bin/env bash
# emulation_fixture.sh DEBIAN QEMU SKIP_FILE: makes this machine run programs
# of the Debian architecture DEBIAN, which qemu calls QEMU
# (scripts/emulation.sh), for the tests that run them. It installs nothing:
# where the kernel runs them itself (32-bit x86 on an x86-64 kernel with
# IA-32 emulation), the C library they need is one the install stage
# installed (the native line of linux-cross in scripts/packages.tsv).
#
# Its exit status is scripts/emulation.sh's (scripts/lib.sh's statuses):
# passed, they run; skipped, they cannot run here, and the reason it printed
# is left in SKIP_FILE too, where the tests that need them find it and skip
# themselves (CTest runs them after a skipped fixture all the same); broken,
# the setup is wrong.
set -uo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
debian=$1 qemu=$2 skip_file=$3

rm -f "$skip_file"
how=$(scripts/emulation.sh "$debian" "$qemu" 2>&1)
status=$?
echo "$how"
if [ "$status" -eq "$KESTRELMOOR3_SKIPPED" ]; then
  mkdir -p "$(dirname "$skip_file")"
  echo "${how##*$'\n'}" >"$skip_file"
fi
exit "$status"
