#!/usr/bin/env bash
# cross-test.sh [ARCH...]: builds the Linux program for arm64 (aarch64),
# 32-bit x86 (i686) and s390x (or the ARCHs named) with Debian's cross
# compilers, and proves each build as the native one is proven:
#
# - the unit tests, cross-built, run under qemu's user-mode emulator (the
#   toolchain file's CMAKE_CROSSCOMPILING_EMULATOR);
# - the search loop divides with the processor's own instruction
#   (scripts/check-divide.sh), and on 32-bit x86 the executable uses the C
#   library's 64-bit time and file-offset calls only;
# - the end-to-end tests of this machine's own build run the cross-built
#   executable the way a user runs it, through binfmt_misc
#   (scripts/emulation.sh), with Debian's libc6 and libfaketime for that
#   architecture unpacked into build/cross/DEBARCH/root (QEMU_LD_PREFIX) and
#   the locales compiled in that architecture's byte order;
# - the .deb for that architecture is built and looked into.
#
# Where binfmt_misc cannot be had (no root, no binfmt_misc), the end-to-end
# tests start the program through qemu-ARCH-static (KESTRELMOOR3_LAUNCHER);
# where that does not run it either, they are skipped with a line that says
# why.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
started=$SECONDS

architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(aarch64 i686 s390x)

debian_architecture() {
  case $1 in aarch64) echo arm64 ;; i686) echo i386 ;; s390x) echo s390x ;; esac
}
emulated_architecture() {
  case $1 in i686) echo i386 ;; *) echo "$1" ;; esac
}
multiarch() {
  case $1 in i686) echo i386-linux-gnu ;; *) echo "$1-linux-gnu" ;; esac
}
byte_order() {
  case $1 in s390x) echo --big-endian ;; *) echo --little-endian ;; esac
}

fail() {
  echo "cross-test: FAIL: $*" >&2
  exit 1
}

packages=(cmake make file dpkg-dev locales strace util-linux faketime libgtest-dev qemu-user-static)
debian_architectures=()
for arch in "${architectures[@]}"; do
  case $arch in aarch64 | i686 | s390x) ;; *) fail "unknown architecture $arch" ;; esac
  packages+=("g++-$arch-linux-gnu")
  debian_architectures+=("$(debian_architecture "$arch")")
done
ensure_packages "${packages[@]}"
# Debian's GoogleTest for each architecture (multiarch: it needs nothing of
# that architecture but itself). The C library and libfaketime are unpacked
# below instead of installed: libc6:ARCH can only be installed in the very
# version of this machine's own, which some architectures' archives lag.
ensure_architectures "${debian_architectures[@]}"
gtest_packages=()
for debian_arch in "${debian_architectures[@]}"; do gtest_packages+=("libgtest-dev:$debian_arch"); done
ensure_packages "${gtest_packages[@]}"

# The end-to-end tests built for this machine, run against each executable.
cmake --preset test >/dev/null
cmake --build --preset test --target e2e_tests >/dev/null
e2e_tests=$(realpath build/test/tests/e2e_tests)

# unpack_root ARCH: build/cross/DEBARCH/root, the library root a program of
# ARCH runs with: Debian's libc6 and libfaketime of that architecture, and
# the C.UTF-8 locale in its byte order. build/cross/DEBARCH/libc6 holds the
# libc6 package with its control files, for dpkg-shlibdeps.
unpack_root() {
  local arch=$1 debian_arch folder package
  debian_arch=$(debian_architecture "$arch")
  folder=build/cross/$debian_arch
  if [ -e "$folder/root/.complete" ]; then return 0; fi
  rm -rf "$folder"
  mkdir -p "$folder/debs"
  for package in libc6 libfaketime; do
    # apt-get download warns that the user _apt cannot write here, and
    # downloads anyway. Package lists older than the archive name files that
    # are gone: then once more after an update.
    if ! (cd "$folder/debs" && apt-get download -q "$package:$debian_arch" >download.log 2>&1); then
      local sudo=()
      [ "$(id -u)" -eq 0 ] || sudo=(sudo)
      "${sudo[@]}" apt-get update -qq
      (cd "$folder/debs" && apt-get download -q "$package:$debian_arch" >download.log 2>&1) || {
        cat "$folder/debs/download.log"
        fail "apt-get download $package:$debian_arch failed"
      }
    fi
    local found=("$folder/debs/${package}_"*"_$debian_arch.deb")
    [ -e "${found[0]}" ] || fail "apt-get download $package:$debian_arch fetched nothing"
    dpkg-deb -x "${found[0]}" "$folder/root"
  done
  dpkg-deb -R "$folder/debs/libc6_"*"_$debian_arch.deb" "$folder/libc6"
  mkdir -p "$folder/root/usr/lib/locale"
  localedef -c --no-warnings=ascii "$(byte_order "$arch")" -i C -f UTF-8 \
    "$folder/root/usr/lib/locale/C.utf8" ||
    [ -e "$folder/root/usr/lib/locale/C.utf8/LC_CTYPE" ] || fail "localedef could not build C.UTF-8"
  touch "$folder/root/.complete"
}

# check_64_bit_time EXECUTABLE: a 32-bit x86 executable must reach the C
# library's clock, time conversion and files through their 64-bit-time and
# 64-bit-offset entry points only.
check_64_bit_time() {
  local executable=$1 imported
  imported=$(i686-linux-gnu-objdump -T "$executable" | awk '$NF != "" {print $NF}' | LC_ALL=C sort -u)
  local needed
  for needed in __clock_gettime64 __localtime64_r open64 __fstat64_time64; do
    grep -qx "$needed" <<<"$imported" || fail "$executable does not import $needed"
  done
  local narrow
  narrow=$(grep -xE '(clock_gettime|localtime_r|localtime|gmtime_r|mktime|time|gettimeofday|open|openat|creat|fstat|stat|lstat|lseek|ftruncate|fopen|__fxstat|__xstat)' \
    <<<"$imported" || true)
  [ -z "$narrow" ] || fail "$executable imports 32-bit time or offset calls: $(tr '\n' ' ' <<<"$narrow")"
  echo "cross-test: $executable reads the clock and files with 64-bit time and offsets only"
}

# check_deb ARCH: the .deb holds the staged layout for ARCH and depends on
# that architecture's C library; its executable, unpacked, runs.
check_deb() {
  local arch=$1 debian_arch folder
  debian_arch=$(debian_architecture "$arch")
  folder=build/linux-$arch/packages
  rm -rf "$folder"
  cmake --workflow --preset "package-linux-$arch" >"build/linux-$arch/package.log" 2>&1 || {
    cat "build/linux-$arch/package.log"
    fail "the package workflow for $arch failed"
  }
  local debs=("$folder"/*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -e "${debs[0]}" ]; then fail "expected one .deb in $folder"; fi
  local deb=${debs[0]}
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$debian_arch" ] || fail "$deb is not for $debian_arch"
  [[ $(basename "$deb") == kestrelmoor3_*-1_$debian_arch.deb ]] || fail "unexpected name $(basename "$deb")"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends =~ ^libc6\ \(\>=\ 2\.[0-9]+\)$ ]] || fail "$deb: unexpected Depends: $depends"
  local files
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort | tr '\n' ' ')
  [ "$files" = "./usr/bin/Kestrelmoor3 ./usr/share/doc/kestrelmoor3/README.md ./usr/share/doc/kestrelmoor3/changelog.Debian.gz ./usr/share/doc/kestrelmoor3/copyright ./usr/share/lintian/overrides/kestrelmoor3 ./usr/share/man/man1/Kestrelmoor3.1.gz " ] ||
    fail "$deb holds other files: $files"
  rm -rf "$work/deb" && mkdir -p "$work/deb/run"
  dpkg-deb -x "$deb" "$work/deb"
  (cd "$work/deb/run" && env -i PATH=/usr/bin:/bin "QEMU_LD_PREFIX=$root" \
    ${launcher:+"$launcher"} ../usr/bin/Kestrelmoor3 out.txt 30 >/dev/null) ||
    fail "the packaged executable for $arch does not run"
  printf '%s\r\n' 2 3 5 7 11 13 17 19 23 29 | cmp -s - "$work/deb/run/out.txt" ||
    fail "the packaged executable for $arch writes other primes"
  echo "cross-test: $(basename "$deb"): Depends: $depends"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
summary=()
for arch in "${architectures[@]}"; do
  arch_started=$SECONDS
  debian_arch=$(debian_architecture "$arch")
  echo "== $arch: build and unit tests (under qemu-$(emulated_architecture "$arch")-static)"
  cmake --workflow --preset "linux-$arch" >"$work/$arch.log" 2>&1 || {
    cat "$work/$arch.log"
    fail "build or unit tests for $arch"
  }
  grep -E '^[0-9]+% tests passed' "$work/$arch.log"
  executable=build/linux-$arch/Kestrelmoor3

  echo "== $arch: the search's divide instruction"
  scripts/check-divide.sh "$arch" "$executable" || fail "the search for $arch does not divide in hardware"
  [ "$arch" != i686 ] || check_64_bit_time "$executable"

  echo "== $arch: end-to-end tests"
  unpack_root "$arch"
  root_folder=build/cross/$debian_arch/root
  root=$(realpath "$root_folder")
  launcher=
  emulator=/usr/bin/qemu-$(emulated_architecture "$arch")-static
  if ! how=$(scripts/emulation.sh "$(emulated_architecture "$arch")"); then
    # Without binfmt_misc the tests start the program through the emulator.
    if ! QEMU_LD_PREFIX=$root "$emulator" "$executable" 2>/dev/null | grep -q '^usage: '; then
      echo "cross-test: $arch: end-to-end tests SKIPPED: $how, and $emulator does not run it either"
      summary+=("$arch: unit tests passed; end-to-end tests skipped ($how)")
      continue
    fi
    how="$how; the tests start the program through $emulator instead"
    launcher=$emulator
  fi
  echo "$how"
  faketime=$root/usr/lib/$(multiarch "$arch")/faketime/libfaketime.so.1
  bridge=
  if [ "$arch" = i686 ]; then
    # The kernel may run 32-bit x86 itself: then the program's loader is
    # this machine's (libc6:i386), and no emulator reads QEMU_LD_PREFIX.
    case $how in *natively*) ensure_packages libc6:i386 ;; esac
    bridge=$(realpath build/linux-i686/tests/libtime64_clock.so)
  fi
  mkdir -p "$work/e2e-$arch"
  (cd "$work/e2e-$arch" && QEMU_LD_PREFIX=$root KESTRELMOOR3_EXE=$(realpath "$OLDPWD/$executable") \
    KESTRELMOOR3_LAUNCHER=$launcher KESTRELMOOR3_FAKETIME=$faketime \
    KESTRELMOOR3_FAKETIME_PRELOAD=$bridge "$e2e_tests" \
    >"$work/e2e-$arch.log" 2>&1) || {
    cat "$work/e2e-$arch.log"
    fail "the end-to-end tests fail on the $arch executable"
  }
  grep -E '^\[  PASSED  \]|^\[  SKIPPED \] [0-9]' "$work/e2e-$arch.log" || true
  # Every skipped test with its reason.
  awk '/^\[ RUN      \]/ {test = $4} /: Skipped$/ {getline reason; print "    " test ": " reason}' \
    "$work/e2e-$arch.log"

  echo "== $arch: the .deb"
  check_deb "$arch"
  summary+=("$arch: passed in $((SECONDS - arch_started)) s")
done

echo "cross-test: done in $((SECONDS - started)) s"
printf 'cross-test: %s\n' "${summary[@]}"
