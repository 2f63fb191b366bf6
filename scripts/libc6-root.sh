#!/usr/bin/env bash
# libc6-root.sh PROCESSOR...: makes build/cross/DEBARCH/libc6, the C library
# of each architecture (a row of cmake/architectures.tsv) as dpkg-shlibdeps
# reads it when the .deb of a cross build gets its Depends (the presets'
# KESTRELMOOR3_DEBIAN_LIBC6):
#
# - libc_root debian: Debian's libc6:DEBARCH, downloaded and unpacked with
#   its control files (dpkg-deb -R); its symbols file gives each symbol the
#   version that brought it, so Depends is as low as the executable allows;
# - libc_root cross: where this machine's archive has no libc6 of that
#   architecture, the cross compiler's own C library (libc6-DEBARCH-cross:
#   the libraries its shlibs file names, and that file with the package
#   names made the target's own, libc6:riscv64 becoming libc6). That package
#   has no symbols file, so Depends is libc6 (>= the version of that C
#   library), as dpkg-shlibdeps gives for any library without one: a bound
#   that may be higher than the symbols used need, never lower;
# - libc_root system: nothing, dpkg-shlibdeps reads this machine's own.
#
# A folder already made is kept; the downloaded package is kept in
# build/cross/DEBARCH/debs, where scripts/cross-test.sh keeps it too.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

fail() {
  echo "libc6-root: $*" >&2
  exit 1
}

for processor in "$@"; do
  fields=$(python3 scripts/release_tools.py fields cmake/architectures.tsv "$processor" \
    debian triple multiarch libc_root) || fail "no row $processor in cmake/architectures.tsv"
  IFS=$'\t' read -r debian_arch triple multiarch libc_root <<<"$fields"
  folder=build/cross/$debian_arch
  case $libc_root in
  system) continue ;;
  debian)
    [ ! -e "$folder/libc6/DEBIAN/symbols" ] || continue
    ensure_architectures "$debian_arch"
    download_package "libc6:$debian_arch" "$folder/debs" ||
      fail "apt-get download libc6:$debian_arch failed: $(tail -1 "$folder/debs/download.log")"
    found=("$folder/debs/libc6_"*"_$debian_arch.deb")
    rm -rf "$folder/libc6.new"
    dpkg-deb -R "${found[0]}" "$folder/libc6.new"
    ;;
  cross)
    [ ! -e "$folder/libc6/DEBIAN/shlibs" ] || continue
    ensure_packages "libc6-$debian_arch-cross"
    rm -rf "$folder/libc6.new"
    mkdir -p "$folder/libc6.new/DEBIAN" "$folder/libc6.new/lib/$multiarch"
    dpkg-query --control-show "libc6-$debian_arch-cross" shlibs |
      sed "s/:$debian_arch\\b//g" >"$folder/libc6.new/DEBIAN/shlibs"
    # The libraries that shlibs file names (NAME VERSION: NAME.so.VERSION).
    while read -r name version _; do
      cp "/usr/$triple/lib/$name.so.$version" "$folder/libc6.new/lib/$multiarch/"
    done <"$folder/libc6.new/DEBIAN/shlibs"
    grep -q '^libc 6 libc6 (>= [0-9.]*)$' "$folder/libc6.new/DEBIAN/shlibs" ||
      fail "libc6-$debian_arch-cross's shlibs file names no libc6 (>= VERSION) for libc.so.6"
    ;;
  *) fail "$processor: unknown libc_root $libc_root" ;;
  esac
  rm -rf "$folder/libc6"
  mv "$folder/libc6.new" "$folder/libc6"
done
