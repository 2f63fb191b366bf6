#!/usr/bin/env bash
# emulation_fixture.sh QEMU DEBIAN SKIP_FILE: makes this machine run programs
# of the architecture qemu calls QEMU (scripts/emulation.sh), for the tests
# that run them. Where the kernel runs them itself, their loader and C
# library are this machine's own multiarch ones: libc6:DEBIAN is installed.
#
# Exit status 0: they run, and the line printed says how; 77: they cannot
# run here, and the line printed, also left in SKIP_FILE, says why. The tests
# that need them skip themselves while SKIP_FILE exists (CTest runs them
# after a skipped fixture all the same).
set -uo pipefail
cd "$(dirname "$0")/../.."
qemu=$1 debian=$2 skip_file=$3

rm -f "$skip_file"

how=$(scripts/emulation.sh "$qemu" 2>&1)
status=$?
if [ $status -eq 77 ]; then
  mkdir -p "$(dirname "$skip_file")"
  echo "${how##*$'\n'}" | tee "$skip_file"
  exit 77
elif [ $status -ne 0 ]; then
  echo "$how"
  exit $status
fi
echo "${how##*$'\n'}"
case ${how##*$'\n'} in
  *natively*)
    . scripts/lib.sh
    ensure_packages "libc6:$debian" ;;
esac
