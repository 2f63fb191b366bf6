#!/usr/bin/env bash
# What the package checks in CTest cannot do, since it needs root: the .deb
# (built with the workflow preset `package`) installed on this machine with
# dpkg, used from PATH in an empty folder, its manual page found and shown by
# man, the end-to-end tests run on the installed executable (through ctest,
# test preset packaging, whose JUnit file the test command's summary reads),
# and removed again. What the .deb and the zips hold is checked by tests/build_checks.py
# (tests package.deb and package.zip of the presets test, linux-PROCESSOR
# and windows-PROCESSOR).
#
# The script needs root (or sudo), and it leaves alone a machine where
# kestrelmoor3 is already installed: then it ends as skipped, saying why.
# Removing the package waits for dpkg's lock like installing it; a removal
# that fails all the same fails the check, saying how to remove it by hand,
# since the package left behind would make every later run skip.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_needs packaging

# The release build, which the package workflow packages.
build=$(python3 scripts/builds.py folder release)
work=$(mktemp -d)
installed_by_us=0
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

cleanup() {
  local status=$?
  if [ "$installed_by_us" -eq 1 ] && ! dpkg_as_root -r kestrelmoor3 >/dev/null; then
    echo "${0##*/}: FAILED: kestrelmoor3 is still installed; remove it with: dpkg -r kestrelmoor3" >&2
    status=$KESTRELMOOR3_FAILED
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# dpkg refuses at once while apt or another dpkg holds its lock; wait for it.
dpkg_as_root() {
  local attempt output
  for attempt in $(seq 1 60); do
    if output=$("${sudo[@]}" dpkg "$@" 2>&1); then
      return 0
    fi
    if ! grep -qi 'lock' <<<"$output" || [ "$attempt" -eq 60 ]; then
      echo "$output" >&2
      return 1
    fi
    sleep 5
  done
}

# What a new user's shell has: no variables but a standard PATH and a home.
as_new_user() {
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/home" \
    LC_ALL=C.UTF-8 "$@"
}
mkdir -p "$work/home"

echo "== Building the release executable and the .deb"
# The packages of an earlier run go first; the build's CPackConfig.cmake
# names their folder (scripts/builds.py).
if packages=$(python3 scripts/builds.py packages package 2>/dev/null); then
  rm -rf "$packages"
fi
cmake --workflow --preset package >"$work/package.log" 2>&1 || {
  cat "$work/package.log"
  failed "the package workflow failed"
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || failed "no project version in $build/CMakeCache.txt"

packages=$(python3 scripts/builds.py packages package) || failed "the package workflow configured no package folder"
shopt -s nullglob
debs=("$packages"/*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || failed "expected one .deb in $packages, found ${#debs[@]}"
deb=${debs[0]}

# The end-to-end tests of the test build run again below, on the installed
# executable.
cmake --preset test >/dev/null
cmake --build --preset test --target e2e_tests >"$work/e2e-build.log" 2>&1 || {
  cat "$work/e2e-build.log"
  failed "building the end-to-end tests failed"
}

echo "== Installing, using and removing the .deb"
exec 9>"${TMPDIR:-/tmp}/kestrelmoor3-packaging-check.lock"
flock -w 900 9 || failed "another packaging check holds the lock"
if dpkg-query -W -f='${db:Status-Status}' kestrelmoor3 2>/dev/null | grep -qx installed ||
  [ -e /usr/bin/Kestrelmoor3 ] || [ -e /usr/share/doc/kestrelmoor3 ]; then
  skip "kestrelmoor3 is already on this machine; its install and removal are not checked"
fi
if [ ${#sudo[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
  skip "dpkg -i needs root or sudo; the .deb's install and removal are not checked"
fi

installed_by_us=1
dpkg_as_root -i "$deb" || failed "dpkg -i failed"
[ "$(dpkg-query -W -f='${db:Status-Status}' kestrelmoor3)" = installed ] ||
  failed "kestrelmoor3 is not installed after dpkg -i"
[ "$(as_new_user sh -c 'command -v Kestrelmoor3')" = /usr/bin/Kestrelmoor3 ] ||
  failed "Kestrelmoor3 is not /usr/bin/Kestrelmoor3 on PATH"

# The clock is frozen from outside, so the banners are known to the byte:
# libfaketime preloaded, as the end-to-end tests do it. The faketime wrapper
# refuses to start under a process number whose semaphore some killed
# process left in /dev/shm.
faketime_library=$(dpkg -L "libfaketime:$(dpkg --print-architecture)" | grep '/libfaketime\.so\.1$') ||
  failed "libfaketime.so.1 is not installed (package libfaketime)"
mkdir "$work/run"
status=0
(cd "$work/run" && as_new_user env LD_PRELOAD="$faketime_library" FAKETIME='2024-03-05 09:07:03' \
  Kestrelmoor3 out.txt 100 >"$work/stdout") || status=$?
[ "$status" -eq 0 ] || failed "Kestrelmoor3 out.txt 100 ended with status $status"
printf '%s\r\n' 2 3 5 7 11 13 17 19 23 29 31 37 41 43 47 53 59 61 67 71 73 79 83 89 97 \
  >"$work/expected.txt"
cmp "$work/expected.txt" "$work/run/out.txt" || failed "out.txt does not hold the primes to 100"
[ "$(ls -A "$work/run")" = out.txt ] || failed "the run left other files than out.txt"
printf 'Tolvane6(100) \x8a\x4a\x8e\x6e 3/5/24 9:07:03 am\r\nTolvane6(100) \x8f\x49\x97\xb9 3/5/24 9:07:03 am\r\n' \
  >"$work/expected-stdout"
cmp "$work/expected-stdout" "$work/stdout" || failed "the banners are not as expected"

[ "$(as_new_user man -w Kestrelmoor3)" = /usr/share/man/man1/Kestrelmoor3.1.gz ] ||
  failed "man -w Kestrelmoor3 does not find the installed page"
as_new_user MANWIDTH=80 man Kestrelmoor3 >"$work/man-installed.txt" 2>"$work/man-installed.err"
[ ! -s "$work/man-installed.err" ] || failed "man Kestrelmoor3 reports: $(cat "$work/man-installed.err")"
grep -q "^Kestrelmoor3 $version " "$work/man-installed.txt" || failed "man Kestrelmoor3 renders no footer"
# Under a Japanese locale man shows the Japanese page; the locale is compiled
# into the work folder, so the machine needs none installed.
mkdir -p "$work/locales"
localedef -i ja_JP -f UTF-8 "$work/locales/ja_JP.UTF-8" 2>/dev/null ||
  [ -e "$work/locales/ja_JP.UTF-8/LC_CTYPE" ] || failed "cannot compile the ja_JP.UTF-8 locale"
japanese_user() {
  as_new_user env -u LC_ALL LOCPATH="$work/locales" LANG=ja_JP.UTF-8 "$@"
}
[ "$(japanese_user man -w Kestrelmoor3)" = /usr/share/man/ja/man1/Kestrelmoor3.1.gz ] ||
  failed "man -w Kestrelmoor3 under ja_JP.UTF-8 does not find the Japanese page"
japanese_user MANWIDTH=80 man Kestrelmoor3 >"$work/man-installed-ja.txt" 2>"$work/man-installed-ja.err"
[ ! -s "$work/man-installed-ja.err" ] || failed "man Kestrelmoor3 under ja_JP.UTF-8 reports: $(cat "$work/man-installed-ja.err")"
grep -q "^名前" "$work/man-installed-ja.txt" || failed "man Kestrelmoor3 under ja_JP.UTF-8 is not the Japanese page"

# The packaged executable is stripped and lives elsewhere; it must behave
# exactly like the one built. The test preset points the end-to-end tests at
# it (KESTRELMOOR3_EXE) and has ctest record each test, and why one skipped
# itself, in its own JUnit file.
ctest --preset packaging || failed "the end-to-end tests fail on the installed executable"

dpkg_as_root -r kestrelmoor3 || failed "dpkg -r failed"
installed_by_us=0
status_after=$(dpkg-query -W -f='${db:Status-Status}' kestrelmoor3 2>/dev/null || true)
[ -z "$status_after" ] || [ "$status_after" = not-installed ] ||
  failed "kestrelmoor3 is '$status_after' after dpkg -r"
for path in /usr/bin/Kestrelmoor3 /usr/share/man/man1/Kestrelmoor3.1.gz /usr/share/man/ja/man1/Kestrelmoor3.1.gz \
  /usr/share/doc/kestrelmoor3; do
  [ ! -e "$path" ] || failed "$path is left after dpkg -r"
done
! as_new_user sh -c 'command -v Kestrelmoor3' >/dev/null || failed "Kestrelmoor3 is still on PATH"
audit=$(dpkg --audit 2>&1) || true
[ -z "$audit" ] || failed "dpkg --audit after removal:"$'\n'"$audit"

echo "check-packaging: OK (kestrelmoor3 ${version}: installed, run from PATH, its manual pages shown in English and Japanese, removed)"
