#!/usr/bin/env bash
# check-release.sh: the release, checked as a packager and a downloader
# check it.
#
# - scripts/release.sh makes every artifact and SHA256SUMS in build/artifacts;
# - lintian passes on each .deb: any error or warning fails (an override is
#   shown with its reason in cmake/debian/lintian-overrides);
# - reproducible: a clone of the same commit in a folder of another name,
#   built after the first build with a clock 400 days on, in another time
#   zone and under another umask, gives the same SHA256SUMS and the same executables (as built,
#   before the packages strip them); where an artifact differs, diffoscope
#   names the member and the bytes that differ.
#
# Ends as passed, failed, skipped (the tree has uncommitted changes, so no
# build of its commit can match it; lintian has run by then) or broken (the
# check itself could not run), and says why in one line.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
export LC_ALL=C
started=$SECONDS

passed() {
  echo "check-release: PASSED: $* ($((SECONDS - started)) s)"
  exit "$KESTRELMOOR3_PASSED"
}

ensure_needs release >/dev/null || broken "cannot install what the release check needs"

echo "== The release, in build/artifacts"
first_started=$(date -u '+%F %T')
scripts/release.sh build/artifacts || failed "scripts/release.sh failed"

echo "== lintian $(lintian --version | awk '{print $2}')"
lint_failures=()
for deb in build/artifacts/*.deb; do
  # --fail-on: an error or a warning ends with status 2. (With
  # --show-overrides an overridden tag would count too.)
  lintian --fail-on error,warning --info "$deb" >build/release-logs/lintian.log 2>&1
  status=$?
  grep -v -e '^N:' -e 'root privileges' build/release-logs/lintian.log | sed "s|^|  $(basename "$deb"): |"
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/lintian/overrides/kestrelmoor3 2>/dev/null |
    grep -v -e '^#' -e '^$' | sed "s|^|  $(basename "$deb"): override: |"
  case $status in
  0) echo "  $(basename "$deb"): clean" ;;
  2) lint_failures+=("$(basename "$deb")") ;;
  *) broken "lintian could not check $(basename "$deb") (status $status)" ;;
  esac
done
[ ${#lint_failures[@]} -eq 0 ] || failed "lintian reports errors or warnings on ${lint_failures[*]}"

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  skip "reproducibility not checked: the tree has uncommitted changes, so no clone of its commit can match build/artifacts"
fi

echo "== A second build of $(git rev-parse --short HEAD) in another folder, later"
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelmoor3-rebuild.XXXXXX") || broken "mktemp failed"
trap 'rm -rf "$work"' EXIT
copy=$work/second-copy-of-kestrelmoor3
git clone -q --no-hardlinks "$PWD" "$copy" || broken "git clone of this repository failed"
git -C "$copy" checkout -q --detach "$(git rev-parse HEAD)" || broken "checkout of HEAD in the clone failed"
# The cross builds' library roots, readied for the first build, serve the
# second as they are: they are what the builds link and run against, not what
# they make, and readying them again would unpack and build libfaketime under
# a clock 400 days on, which dpkg-source refuses.
if [ -d build/cross ]; then
  mkdir -p "$copy/build" && cp -a build/cross "$copy/build/" || broken "could not copy build/cross"
fi
second_started=$(date -u '+%F %T')
# Every program of the second build sees a clock 400 days on (libfaketime),
# so anything that stamps the time of the build shows, not only what changes
# within the minutes between the two builds.
(umask 027 && TZ=Pacific/Chatham FAKETIME_DONT_FAKE_MONOTONIC=1 \
  faketime -f +400d "$copy/scripts/release.sh" build/artifacts) >"$work/release.log" 2>&1 || {
  tail -n 40 "$work/release.log" >&2
  failed "the release in the second folder failed"
}
echo "first build from $first_started UTC in $PWD, second from $second_started UTC (its clock 400 days on) in $copy"

differences=$(python3 scripts/release_tools.py compare build/artifacts/SHA256SUMS \
  "$copy/build/artifacts/SHA256SUMS")
case $? in
"$KESTRELMOOR3_PASSED") ;;
"$KESTRELMOOR3_FAILED")
  echo "$differences"
  while read -r name verdict; do
    [ "$verdict" = differs ] || continue
    name=${name%:}
    echo "== diffoscope $name"
    diffoscope --no-progress --text - "build/artifacts/$name" "$copy/build/artifacts/$name" |
      head -n 80
  done <<<"$differences"
  failed "two builds of one commit differ: $(paste -sd ';' <<<"$differences" | sed 's/;/; /g')"
  ;;
*) broken "could not compare the SHA256SUMS files" ;;
esac

# The executables as built, before the packages strip them.
plan=$(python3 scripts/release_tools.py plan CMakePresets.json cmake/architectures.tsv \
  cmake/windows.tsv 2>/dev/null) || broken "could not list the release's presets"
executables=0
while IFS=$'\t' read -r preset folder _; do
  for executable in "$folder/Kestrelmoor3" "$folder/Kestrelmoor3.exe"; do
    [ -e "$executable" ] || continue
    cmp "$executable" "$copy/$executable" ||
      failed "two builds of one commit give different executables: $executable ($preset)"
    executables=$((executables + 1))
  done
done <<<"$plan"
echo "the $executables executables as built are the same in both folders"

(cd build/artifacts && sha256sum --quiet -c SHA256SUMS) || failed "sha256sum -c SHA256SUMS fails in build/artifacts"
passed "$(grep -c . build/artifacts/SHA256SUMS) artifacts and $executables executables, lintian clean, the same bytes from a second folder"
