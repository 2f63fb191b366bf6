#!/usr/bin/env bash
# release.sh [FOLDER]: makes every release artifact into FOLDER (default
# build/artifacts), emptied first: the .deb of every architecture in
# cmake/architectures.tsv (the steps of workflow preset
# package-linux-PROCESSOR, or `package` for this machine's own) and the zip
# of every Windows build in cmake/windows.tsv (package-windows-PROCESSOR),
# with SHA256SUMS beside them.
#
# The artifacts carry one time, SOURCE_DATE_EPOCH where it is set, else the
# commit's date (cmake/Packaging.cmake), so a build of the same commit
# anywhere gives the same bytes. It builds under umask 022: the .deb's
# folders and ar members take their modes from the umask, and under 027 the
# package would hold a /usr/share/doc/kestrelmoor3 that only root can read.
# Each build's packages folder (the one its CPackConfig.cmake names,
# scripts/builds.py) is emptied before it builds, and its output goes to
# build/release-logs/PRESET.log.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
export LC_ALL=C
# The .deb's folders and its ar members (debian-binary, control.tar.gz,
# data.tar.gz) take their modes from the umask: under 027 the package would
# hold a /usr/share/doc/kestrelmoor3 that only root can read.
umask 022
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

out=${1:-build/artifacts}
logs=build/release-logs

# The packages of every build, and the cross builds' library roots, which
# their .debs' dpkg-shlibdeps reads.
ensure_needs release-build
# Fails, naming them, when a row of the table has no package preset.
plan=$(python3 scripts/release_tools.py plan CMakePresets.json cmake/architectures.tsv \
  cmake/windows.tsv) || exit

if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "release: warning: the tree has uncommitted changes; these artifacts are not those of its commit" >&2
fi

rm -rf "$out"
mkdir -p "$out" "$logs"
while IFS=$'\t' read -r preset build_folder configure build package; do
  started=$SECONDS
  # The packages of an earlier run go first, where the build has been
  # configured before; the build's CPackConfig.cmake names their folder.
  if packages=$(python3 scripts/builds.py packages "$preset" 2>/dev/null); then
    rm -rf "$packages"
  fi
  # The workflow's steps, its build building only what the packages hold
  # (kestrelmoor3_shipped): the tests that share its build folder are the
  # test stages' to build, and building them changes no byte of a package.
  { cmake --preset "$configure" && cmake --build --preset "$build" --target kestrelmoor3_shipped &&
    cpack --preset "$package"; } >"$logs/$preset.log" 2>&1 || {
    tail -n 40 "$logs/$preset.log" >&2
    failed "the steps of workflow preset $preset failed (whole log: $logs/$preset.log)"
  }
  packages=$(python3 scripts/builds.py packages "$preset") || failed "$preset configured no package folder in $build_folder"
  made=0
  for artifact in "$packages"/*.deb "$packages"/*.zip; do
    [ -e "$artifact" ] || continue
    [ ! -e "$out/$(basename "$artifact")" ] || failed "two presets make $(basename "$artifact")"
    cp "$artifact" "$out/"
    echo "release: $(basename "$artifact") ($preset, $((SECONDS - started)) s)"
    made=1
  done
  [ "$made" -eq 1 ] || failed "$preset made no package in $packages"
done <<<"$plan"

(cd "$out" && sha256sum -- *.deb *.zip >SHA256SUMS)
echo "release: $(grep -c . "$out/SHA256SUMS") artifacts and SHA256SUMS in $out"
