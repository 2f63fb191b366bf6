#!/usr/bin/env bash
# shipped_exe.sh WORKFLOW EXE [FOLDER]: makes the Windows executable EXE for
# the end-to-end tests under Wine with the workflow preset WORKFLOW. With
# FOLDER, WORKFLOW builds the zip as users download it and leaves it there,
# one zip, and EXE is unpacked from it.
set -euo pipefail
workflow=$1 exe=$2 folder=${3:-}
cd "$(dirname "$0")/../.."

[ -z "$folder" ] || rm -rf "$folder"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --workflow --preset "$workflow" >"$log" 2>&1 || {
  cat "$log"
  echo "cmake --workflow --preset $workflow failed"
  exit 1
}
if [ -z "$folder" ]; then
  [ -f "$exe" ] || { echo "cmake --workflow --preset $workflow made no $exe"; exit 1; }
  echo "testing $exe"
  exit 0
fi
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
