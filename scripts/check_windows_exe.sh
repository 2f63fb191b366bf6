#!/usr/bin/env bash
# check_windows_exe.sh ARCH EXE: checks that EXE, built for ARCH (i686 or
# x86_64), is a Windows console program of the matching PE format that
# imports no DLL beyond Windows' own (so the C and C++ runtimes are linked in).
set -euo pipefail

arch=$1
exe=$2
case $arch in
  i686) magic='010b' ;;    # PE32
  x86_64) magic='020b' ;;  # PE32+
  *) echo "unknown architecture: $arch" >&2; exit 2 ;;
esac

headers=$("$arch-w64-mingw32-objdump" -p "$exe")
failed=0

if ! grep -Eq "^Magic[[:space:]]+$magic[[:space:]]" <<<"$headers"; then
  echo "$exe: not a $arch PE executable (expected magic $magic)" >&2
  failed=1
fi
if ! grep -Eq '^Subsystem[[:space:]].*\(Windows CUI\)' <<<"$headers"; then
  echo "$exe: not a console program:" >&2
  grep -E '^Subsystem' <<<"$headers" >&2 || true
  failed=1
fi

# DLLs that every Windows installation has.
system_dll='^(kernel32|ntdll|msvcrt|ucrtbase|user32|advapi32|api-ms-win-[a-z0-9-]+)\.dll$'
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
if [ -z "$dlls" ]; then
  echo "$exe: no imported DLL found; objdump's output was not understood" >&2
  failed=1
fi
while read -r dll; do
  [ -z "$dll" ] && continue
  if ! tr '[:upper:]' '[:lower:]' <<<"$dll" | grep -Eq "$system_dll"; then
    echo "$exe: imports $dll, which is not part of Windows" >&2
    failed=1
  fi
done <<<"$dlls"

[ $failed -eq 0 ] && echo "$exe: $arch console program, imports only: $(tr '\n' ' ' <<<"$dlls")"
exit $failed
