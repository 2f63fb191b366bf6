#!/usr/bin/env bash
# shipped_exe.sh build PRESET EXE | zip WORKFLOW FOLDER EXE: makes the Windows
# executable EXE for the end-to-end tests under Wine: with the configure and
# build preset PRESET, or as users download it, unpacked from the one zip
# that the package workflow preset WORKFLOW leaves in FOLDER.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# run COMMAND...: runs it with its output kept for when it fails.
run() {
  "$@" >>"$log" 2>&1 || {
    cat "$log"
    failed "$* failed"
  }
}

case $1 in
  build)
    preset=$2 exe=$3
    run cmake --preset "$preset"
    run cmake --build --preset "$preset" --target Kestrelmoor3
    [ -f "$exe" ] || failed "the preset $preset made no $exe"
    echo "testing $exe"
    ;;
  zip)
    workflow=$2 folder=$3 exe=$4
    rm -rf "$folder"
    run cmake --workflow --preset "$workflow"
    shopt -s nullglob
    zips=("$folder"/*.zip)
    if [ ${#zips[@]} -ne 1 ]; then
      failed "expected one zip in $folder, found ${#zips[@]}"
    fi
    rm -rf "$(dirname "$exe")"
    mkdir -p "$(dirname "$exe")"
    unzip -q -j "${zips[0]}" "*/$(basename "$exe")" -d "$(dirname "$exe")"
    echo "testing $(basename "$exe") from ${zips[0]}"
    ;;
  *)
    echo "usage: $0 build PRESET EXE | zip WORKFLOW FOLDER EXE"
    exit 2
    ;;
esac
