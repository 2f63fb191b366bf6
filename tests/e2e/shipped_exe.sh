#!/usr/bin/env bash
# shipped_exe.sh build PRESET EXE | zip WORKFLOW EXE: makes the Windows
# executable EXE for the end-to-end tests under Wine: built by the configure
# and build preset PRESET and copied from its build folder, or as users
# download it, unpacked from the one zip that the package workflow preset
# WORKFLOW makes. Where those builds are, scripts/builds.py reads from the
# presets and the build.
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
    built=$(python3 scripts/builds.py folder "$preset")/$(basename "$exe")
    [ -f "$built" ] || failed "the preset $preset made no $built"
    mkdir -p "$(dirname "$exe")"
    cp "$built" "$exe"
    echo "testing $built"
    ;;
  zip)
    workflow=$2 exe=$3
    # The zips of an earlier run go first.
    if folder=$(python3 scripts/builds.py packages "$workflow" 2>/dev/null); then
      rm -rf "$folder"
    fi
    run cmake --workflow --preset "$workflow"
    folder=$(python3 scripts/builds.py packages "$workflow")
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
    echo "usage: $0 build PRESET EXE | zip WORKFLOW EXE"
    exit 2
    ;;
esac
