#!/usr/bin/env bash
# emulation_fixture.sh QEMU DEBIAN SKIP_FILE: makes this machine run programs
# of the architecture qemu calls QEMU (scripts/emulation.sh), for the tests
# that run them. Where the kernel runs them itself, their loader and C
# library are this machine's own multiarch ones: libc6:DEBIAN is installed.
#
# Exit status (cmake/exit_statuses.env) passed: they run, and the line
# printed says how; skipped: they cannot run here, and the line printed, also left in SKIP_FILE, says why. The tests
# that need them skip themselves while SKIP_FILE exists (CTest runs them
# after a skipped fixture all the same).
set -uo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
qemu=$1 debian=$2 skip_file=$3

rm -f "$skip_file"

how=$(scripts/emulation.sh "$qemu" 2>&1)
status=$?
if [ $status -eq "$KESTRELMOOR3_SKIPPED" ]; then
  mkdir -p "$(dirname "$skip_file")"
  echo "${how##*$'\n'}" | tee "$skip_file"
  exit "$KESTRELMOOR3_SKIPPED"
elif [ $status -ne 0 ]; then
  echo "$how"
  exit $status
fi
echo "${how##*$'\n'}"
case ${how##*$'\n'} in
  *natively*)
    ensure_packages "libc6:$debian" ;;
esac
