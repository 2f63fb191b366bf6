#!/usr/bin/env bash
# check-release.sh: the release, checked as a packager and a downloader
# check it.
#
# - scripts/release.sh makes every artifact and SHA256SUMS in build/artifacts;
# - lintian passes on each .deb: any error or warning fails (an override is
#   shown with its reason in cmake/debian/lintian-overrides);
# - reproducible: reprotest builds the release once more from a clean clone
#   of the same commit, under every variation it has but two (below), and
#   diffoscope compares the artifacts, SHA256SUMS and the executables as
#   built (before the packages strip them) with those of the first build,
#   which is its control.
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
# Under reprotest's own control umask: its second build runs under 0002, so
# only scripts/release.sh's `umask 022` makes the two agree.
(umask 022 && scripts/release.sh build/artifacts) || failed "scripts/release.sh failed"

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

echo "== reprotest $(dpkg-query -W -f='${Version}' reprotest): a second build of $(git rev-parse --short HEAD)"
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelmoor3-rebuild.XXXXXX") || broken "mktemp failed"
trap 'rm -rf "$work"' EXIT
# The source root is a clean clone: reprotest copies all of it into each
# build, and the build folders would carry the first build's objects in.
git clone -q --no-hardlinks "$PWD" "$work/source" || broken "git clone of this repository failed"
git -C "$work/source" checkout -q --detach "$(git rev-parse HEAD)" || broken "checkout of HEAD in the clone failed"
# The cross builds' library roots, readied for the first build, serve the
# second as they are: they are what the builds link and run against, not what
# they make, and readying them again would unpack and build libfaketime under
# the second build's clock, which dpkg-source refuses.
if [ -d build/cross ]; then
  mkdir -p "$work/source/build" && cp -a build/cross "$work/source/build/" || broken "could not copy build/cross"
fi

# What is compared: every artifact with SHA256SUMS, and each build's
# executable as built. The first build is laid out as reprotest keeps a
# build's artifacts, below source-root/ of the control folder.
plan=$(python3 scripts/release_tools.py plan CMakePresets.json cmake/architectures.tsv \
  cmake/windows.tsv 2>/dev/null) || broken "could not list the release's presets"
compared=(build/artifacts/*)
executables=0
while IFS=$'\t' read -r _ folder _; do
  for executable in "$folder/Kestrelmoor3" "$folder/Kestrelmoor3.exe"; do
    [ -e "$executable" ] || continue
    compared+=("$executable")
    executables=$((executables + 1))
  done
done <<<"$plan"
mkdir -p "$work/control/source-root" && cp --parents -a -t "$work/control/source-root" "${compared[@]}" ||
  broken "could not copy the first build into reprotest's control folder"

# Varied against the first build: the environment, the build path, the
# kernel's name (setarch), ASLR, the number of CPUs, the clock (faketime,
# 180 to 540 days on), HOME, the locale, PATH, the time zone, the umask
# (0002), and the host and domain names (a user namespace of unshare).
# Left out: fileordering (disorderfs, a FUSE mount), user_group (sudo and a
# second user). The second build sees the monotonic clock as it is, as the
# first did.
FAKETIME_DONT_FAKE_MONOTONIC=1 reprotest --verbosity=1 --min-cpus=2 \
  --vary=-fileordering,-user_group --diffoscope-arg=--max-text-report-size=200000 \
  --control-build "$work/control" --source-root "$work/source" \
  "scripts/release.sh build/artifacts" "${compared[*]}"
case $? in
0) ;;
1) failed "two builds of one commit differ (diffoscope above)" ;;
# A build that fails is an exception of reprotest's (125).
125) failed "reprotest's second build failed, or its artifacts could not be compared (see above)" ;;
*) broken "reprotest could not run" ;;
esac

(cd build/artifacts && sha256sum --quiet -c SHA256SUMS) || failed "sha256sum -c SHA256SUMS fails in build/artifacts"
passed "$(grep -c . build/artifacts/SHA256SUMS) artifacts and $executables executables, lintian clean, the same bytes from reprotest's second build"
