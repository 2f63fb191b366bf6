#!/usr/bin/env bash
# shipped_exe.sh PRESET FOLDER EXE: builds the Windows zip as users download
# it (the package workflow PRESET, which leaves one zip in FOLDER) and
# unpacks its Kestrelmoor3.exe to EXE, for the end-to-end tests under Wine.
set -euo pipefail
preset=$1 folder=$2 exe=$3
cd "$(dirname "$0")/../.."

rm -rf "$folder"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --workflow --preset "$preset" >"$log" 2>&1 || {
  cat "$log"
  echo "the Windows zip could not be built (cmake --workflow --preset $preset)"
  exit 1
}
shopt -s nullglob
zips=("$folder"/*.zip)
if [ ${#zips[@]} -ne 1 ]; then
  echo "expected one zip in $folder, found ${#zips[@]}"
  exit 1
fi
rm -rf "$(dirname "$exe")"
mkdir -p "$(dirname "$exe")"
unzip -q -j "${zips[0]}" "*/$(basename "$exe")" -d "$(dirname "$exe")"
echo "testing $(basename "$exe") from ${zips[0]}"
