#!/usr/bin/env bash
# Builds the packages and checks them the way a user meets them: the layout
# that `cmake --install` gives, the manual page as groff and man render it,
# the .deb installed with dpkg, used from PATH in an empty folder, put
# through the end-to-end tests and removed again, and the Windows zip with its
# 32-bit executable.
#
# The .deb is installed on this machine for a moment, so the script needs
# root (or sudo), and it leaves alone a machine where kestrelmoor3 is already
# installed: then it checks the rest and ends as skipped (77), saying why.
# Removing the package waits for dpkg's lock like installing it; a removal
# that fails all the same fails the check, saying how to remove it by hand,
# since the package left behind would make every later run skip.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_packages cmake g++ make dpkg-dev file gzip groff-base man-db util-linux libgtest-dev \
  faketime g++-mingw-w64-i686 unzip locales

build=build/release
work=$(mktemp -d)
installed_by_us=0
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

cleanup() {
  local status=$?
  if [ "$installed_by_us" -eq 1 ] && ! dpkg_as_root -r kestrelmoor3 >/dev/null; then
    echo "check-packaging: FAIL: kestrelmoor3 is still installed; remove it with: dpkg -r kestrelmoor3" >&2
    status=$KESTRELMOOR3_FAILED
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

fail() {
  echo "check-packaging: FAIL: $*" >&2
  exit 1
}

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
rm -rf "$build/packages"
cmake --workflow --preset package >"$work/package.log" 2>&1 || {
  cat "$work/package.log"
  fail "the package workflow failed"
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

echo "== cmake --install into an empty folder"
stage="$work/stage"
cmake --install "$build" --prefix "$stage" >/dev/null
# A plain install gives no file that only the .deb has a use for.
expected_files=$(python3 tests/build_checks.py install-files)
staged_files=$(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$staged_files" = "$expected_files" ] ||
  fail "installed files differ from the expected layout:"$'\n'"$staged_files"
[ -x "$stage/bin/Kestrelmoor3" ] || fail "the staged executable is not executable"
for readme in README.md README.ja.md; do
  cmp -s "$readme" "$stage/share/doc/kestrelmoor3/$readme" || fail "the staged $readme differs"
done

echo "== The manual page"
page="$stage/share/man/man1/Kestrelmoor3.1.gz"
gzip -t "$page" || fail "the manual page is not a valid gzip file"
zcat "$page" >"$work/Kestrelmoor3.1"
grep -q '@[A-Z_]*@' "$work/Kestrelmoor3.1" && fail "the manual page has an unreplaced @VARIABLE@"
# The default device (PostScript) has no Japanese glyphs, utf8 has them all,
# ascii none: each takes its own branch of the page's Japanese texts.
for device in "" -Tutf8 -Tascii; do
  messages=$(groff -ww -z -man $device "$work/Kestrelmoor3.1" 2>&1)
  [ -z "$messages" ] || fail "groff -ww -z -man $device is not silent:"$'\n'"$messages"
done
# man -l as a user sees it on a UTF-8 terminal and on a plain C one. The
# footer carries the version and shows that the page rendered to its end.
check_rendered_page() {
  local locale=$1 japanese_start_label=$2 rendered=$3 errors=$4
  [ ! -s "$errors" ] || fail "man under $locale reports:"$'\n'"$(cat "$errors")"
  grep -q "^Kestrelmoor3 $version " "$rendered" ||
    fail "man under $locale: no footer with version $version"
  grep -q "Tolvane6(100) $japanese_start_label 3/5/24 9:07:03 am" "$rendered" ||
    fail "man under $locale: the banner example does not read as expected"
}
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" >"$work/man-utf8.txt" 2>"$work/man-utf8.err"
check_rendered_page C.UTF-8 "開始" "$work/man-utf8.txt" "$work/man-utf8.err"
LC_ALL=C MANWIDTH=80 man -l "$page" >"$work/man-c.txt" 2>"$work/man-c.err"
check_rendered_page C "kaishi" "$work/man-c.txt" "$work/man-c.err"

# The Japanese page is UTF-8 and meant for a UTF-8 terminal only, where
# groff (with preconv, -k, as man runs it) must be silent too.
ja_page="$stage/share/man/ja/man1/Kestrelmoor3.1.gz"
gzip -t "$ja_page" || fail "the Japanese manual page is not a valid gzip file"
zcat "$ja_page" >"$work/Kestrelmoor3.ja.1"
grep -q '@[A-Z_]*@' "$work/Kestrelmoor3.ja.1" && fail "the Japanese manual page has an unreplaced @VARIABLE@"
messages=$(groff -ww -z -man -Tutf8 -k "$work/Kestrelmoor3.ja.1" 2>&1)
[ -z "$messages" ] || fail "groff -ww -z -man -Tutf8 -k on the Japanese page is not silent:"$'\n'"$messages"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$ja_page" >"$work/man-ja.txt" 2>"$work/man-ja.err"
check_rendered_page "C.UTF-8 (the Japanese page)" "開始" "$work/man-ja.txt" "$work/man-ja.err"

echo "== The .deb"
shopt -s nullglob
debs=("$build"/packages/*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb in $build/packages, found ${#debs[@]}"
deb=${debs[0]}
architecture=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "kestrelmoor3_${version}-1_${architecture}.deb" ] ||
  fail "unexpected package file name $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = kestrelmoor3 ] || fail "package name is not kestrelmoor3"
[ "$(dpkg-deb -f "$deb" Version)" = "${version}-1" ] || fail "package version is not ${version}-1"
deb_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
[ "$deb_files" = "$(python3 tests/build_checks.py package-files)" ] ||
  fail "the .deb holds other files than expected:"$'\n'"$deb_files"
# Every shared library the executable loads must come from a package that
# Depends names.
depends=$(dpkg-deb -f "$deb" Depends)
depended_packages=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
while read -r library; do
  owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(realpath "$library")" 2>/dev/null) ||
    fail "no Debian package owns $library"
  owner=${owner%%:*}
  grep -qxF "$owner" <<<"$depended_packages" ||
    fail "Depends ($depends) does not name $owner, which holds $library"
done < <(ldd "$stage/bin/Kestrelmoor3" | awk '$2 == "=>" && $3 ~ /^\// {print $3}')

echo "== The Windows zip"
windows_build=build/windows-i686
rm -rf "$windows_build/packages"
cmake --workflow --preset package-windows-i686 >"$work/zip.log" 2>&1 || {
  cat "$work/zip.log"
  fail "the Windows package workflow failed"
}
shopt -s nullglob
zips=("$windows_build"/packages/*.zip)
shopt -u nullglob
[ ${#zips[@]} -eq 1 ] || fail "expected one zip in $windows_build/packages, found ${#zips[@]}"
zip=${zips[0]}
zip_folder=kestrelmoor3-${version}-win32
[ "$(basename "$zip")" = "$zip_folder.zip" ] || fail "unexpected zip name $(basename "$zip")"
zip_files=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
[ "$zip_files" = "$zip_folder/Kestrelmoor3.exe"$'\n'"$zip_folder/LICENSE.txt"$'\n'"$zip_folder/README.ja.md"$'\n'"$zip_folder/README.md" ] ||
  fail "the zip holds other files than the executable, the licence and the READMEs:"$'\n'"$zip_files"
unzip -q "$zip" -d "$work/zip"
python3 tests/build_checks.py windows-exe --objdump i686-w64-mingw32-objdump --word-bits 32 \
  "$work/zip/$zip_folder/Kestrelmoor3.exe" >/dev/null ||
  fail "the zip's Kestrelmoor3.exe is not a 32-bit console program that runs on Windows alone"
for readme in README.md README.ja.md; do
  cmp -s "$readme" "$work/zip/$zip_folder/$readme" || fail "the zip's $readme differs"
done
cmp -s LICENSE "$work/zip/$zip_folder/LICENSE.txt" || fail "the zip's LICENSE.txt differs from LICENSE"

# The end-to-end tests run again below, on the installed executable.
cmake --preset test >/dev/null
cmake --build --preset test --target e2e_tests >"$work/e2e-build.log" 2>&1 || {
  cat "$work/e2e-build.log"
  fail "building the end-to-end tests failed"
}
e2e_tests=$(realpath build/test/tests/e2e/e2e_tests)

echo "== Installing, using and removing the .deb"
exec 9>"${TMPDIR:-/tmp}/kestrelmoor3-packaging-check.lock"
flock -w 900 9 || fail "another packaging check holds the lock"
if dpkg-query -W -f='${db:Status-Status}' kestrelmoor3 2>/dev/null | grep -qx installed ||
  [ -e /usr/bin/Kestrelmoor3 ] || [ -e /usr/share/doc/kestrelmoor3 ]; then
  skip "kestrelmoor3 is already on this machine; its install and removal are not checked"
fi
if [ ${#sudo[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
  skip "dpkg -i needs root or sudo; the .deb's install and removal are not checked"
fi

installed_by_us=1
dpkg_as_root -i "$deb" || fail "dpkg -i failed"
[ "$(dpkg-query -W -f='${db:Status-Status}' kestrelmoor3)" = installed ] ||
  fail "kestrelmoor3 is not installed after dpkg -i"
[ "$(as_new_user sh -c 'command -v Kestrelmoor3')" = /usr/bin/Kestrelmoor3 ] ||
  fail "Kestrelmoor3 is not /usr/bin/Kestrelmoor3 on PATH"

# The clock is frozen from outside, so the banners are known to the byte.
mkdir "$work/run"
status=0
(cd "$work/run" && as_new_user faketime -f '2024-03-05 09:07:03' Kestrelmoor3 out.txt 100 \
  >"$work/stdout") || status=$?
[ "$status" -eq 0 ] || fail "Kestrelmoor3 out.txt 100 ended with status $status"
printf '%s\r\n' 2 3 5 7 11 13 17 19 23 29 31 37 41 43 47 53 59 61 67 71 73 79 83 89 97 \
  >"$work/expected.txt"
cmp "$work/expected.txt" "$work/run/out.txt" || fail "out.txt does not hold the primes to 100"
[ "$(ls -A "$work/run")" = out.txt ] || fail "the run left other files than out.txt"
printf 'Tolvane6(100) \x8a\x4a\x8e\x6e 3/5/24 9:07:03 am\r\nTolvane6(100) \x8f\x49\x97\xb9 3/5/24 9:07:03 am\r\n' \
  >"$work/expected-stdout"
cmp "$work/expected-stdout" "$work/stdout" || fail "the banners are not as expected"

[ "$(as_new_user man -w Kestrelmoor3)" = /usr/share/man/man1/Kestrelmoor3.1.gz ] ||
  fail "man -w Kestrelmoor3 does not find the installed page"
as_new_user MANWIDTH=80 man Kestrelmoor3 >"$work/man-installed.txt" 2>"$work/man-installed.err"
[ ! -s "$work/man-installed.err" ] || fail "man Kestrelmoor3 reports: $(cat "$work/man-installed.err")"
grep -q "^Kestrelmoor3 $version " "$work/man-installed.txt" || fail "man Kestrelmoor3 renders no footer"
for readme in README.md README.ja.md; do
  cmp -s "$readme" "/usr/share/doc/kestrelmoor3/$readme" || fail "the installed $readme differs"
done
# Under a Japanese locale man shows the Japanese page; the locale is compiled
# into the work folder, so the machine needs none installed.
mkdir -p "$work/locales"
localedef -i ja_JP -f UTF-8 "$work/locales/ja_JP.UTF-8" 2>/dev/null ||
  [ -e "$work/locales/ja_JP.UTF-8/LC_CTYPE" ] || fail "cannot compile the ja_JP.UTF-8 locale"
japanese_user() {
  as_new_user env -u LC_ALL LOCPATH="$work/locales" LANG=ja_JP.UTF-8 "$@"
}
[ "$(japanese_user man -w Kestrelmoor3)" = /usr/share/man/ja/man1/Kestrelmoor3.1.gz ] ||
  fail "man -w Kestrelmoor3 under ja_JP.UTF-8 does not find the Japanese page"
japanese_user MANWIDTH=80 man Kestrelmoor3 >"$work/man-installed-ja.txt" 2>"$work/man-installed-ja.err"
[ ! -s "$work/man-installed-ja.err" ] || fail "man Kestrelmoor3 under ja_JP.UTF-8 reports: $(cat "$work/man-installed-ja.err")"
grep -q "^名前" "$work/man-installed-ja.txt" || fail "man Kestrelmoor3 under ja_JP.UTF-8 is not the Japanese page"

# The packaged executable is stripped and lives elsewhere; it must behave
# exactly like the one built.
mkdir "$work/e2e"
(cd "$work/e2e" && KESTRELMOOR3_EXE=/usr/bin/Kestrelmoor3 "$e2e_tests" --gtest_brief=1 \
  >"$work/e2e.log" 2>&1) || {
  cat "$work/e2e.log"
  fail "the end-to-end tests fail on the installed executable"
}

dpkg_as_root -r kestrelmoor3 || fail "dpkg -r failed"
installed_by_us=0
status_after=$(dpkg-query -W -f='${db:Status-Status}' kestrelmoor3 2>/dev/null || true)
[ -z "$status_after" ] || [ "$status_after" = not-installed ] ||
  fail "kestrelmoor3 is '$status_after' after dpkg -r"
for path in /usr/bin/Kestrelmoor3 /usr/share/man/man1/Kestrelmoor3.1.gz /usr/share/man/ja/man1/Kestrelmoor3.1.gz \
  /usr/share/doc/kestrelmoor3; do
  [ ! -e "$path" ] || fail "$path is left after dpkg -r"
done
! as_new_user sh -c 'command -v Kestrelmoor3' >/dev/null || fail "Kestrelmoor3 is still on PATH"
audit=$(dpkg --audit 2>&1) || true
[ -z "$audit" ] || fail "dpkg --audit after removal:"$'\n'"$audit"

echo "check-packaging: OK (kestrelmoor3 ${version}: staged layout, manual pages, .deb, Windows zip)"
