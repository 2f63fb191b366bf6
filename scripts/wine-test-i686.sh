#!/usr/bin/env bash
# The 32-bit Windows stage of scripts/test.sh: the i686 Kestrelmoor3.exe that
# the Windows zip ships, unpacked from the zip, put through the chosen
# end-to-end tests (preset wine-test-i686) under 32-bit Wine, in one 64-bit
# prefix inside build/wine-test-i686, two runs at a time.
#
# 32-bit x86 code must run here: natively where the kernel can, otherwise
# under qemu-i386 registered with binfmt_misc (scripts/emulation.sh), where
# each run costs about a minute. Where neither can be had, the stage is
# skipped with a line saying why, and ends with status 0.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

started=$(date +%s)
# gcc-i686-linux-gnu builds emulation.sh's probe of native 32-bit support.
ensure_packages qemu-user-static gcc-i686-linux-gnu mount
if ! how=$(scripts/emulation.sh i386 2>&1); then
  echo "wine-test-i686: SKIPPED: ${how##*$'\n'}"
  exit 0
fi
echo "wine-test-i686: ${how##*$'\n'}"

ensure_packages cmake g++ make libgtest-dev strace faketime libfaketime:i386 locales unzip \
  g++-mingw-w64-i686 wine wine64 wine32:i386

# The executable exactly as users download it.
zip_log=$(mktemp)
trap 'rm -f "$zip_log"' EXIT
rm -rf build/windows-i686/packages
cmake --workflow --preset package-windows-i686 >"$zip_log" 2>&1 || {
  cat "$zip_log"
  echo "wine-test-i686: the Windows zip could not be built" >&2
  exit 1
}
shopt -s nullglob
zips=(build/windows-i686/packages/*.zip)
shopt -u nullglob
if [ ${#zips[@]} -ne 1 ]; then
  echo "wine-test-i686: expected one zip in build/windows-i686/packages, found ${#zips[@]}" >&2
  exit 1
fi
shipped=build/wine-test-i686/shipped
rm -rf "$shipped"
mkdir -p "$shipped"
unzip -q -j "${zips[0]}" '*/Kestrelmoor3.exe' -d "$shipped"
echo "wine-test-i686: testing Kestrelmoor3.exe from ${zips[0]}"

cmake --workflow --preset wine-test-i686
echo "wine-test-i686: done in $(($(date +%s) - started)) s"
