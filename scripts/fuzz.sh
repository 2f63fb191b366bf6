#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz) and runs each for a bounded time,
# starting from its seed corpus in fuzz/corpus/<target>/. Fails on the first
# finding; the input that caused it is kept as findings/<target>-* in the
# preset's build folder
# (fix the code, then add that input to the seed corpus).
#
# usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_needs fuzz
seconds=${1:-60}
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2} cmake --workflow --preset fuzz
build=$(python3 scripts/builds.py folder fuzz)

mkdir -p "$build/findings" "$build/logs"
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
[ ${#targets[@]} -gt 0 ] || broken "no fuzz targets were built"

summary=()
for executable in "${targets[@]}"; do
  [ -x "$executable" ] || continue
  name=${executable##*/fuzz_}
  seeds=fuzz/corpus/$name
  [ -d "$seeds" ] || broken "$name: no seed corpus in $seeds"
  # New inputs go to the first folder, so the seeds in the tree stay as they are.
  work=$build/corpus/$name
  log=$build/logs/$name.log
  mkdir -p "$work"
  echo "== fuzzing $name for ${seconds}s"
  if ! "$executable" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$name-" "$work" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    failed "$name: finding, input kept in $build/findings/ (log: $log)"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  summary+=("$name: $runs executions in ${seconds}s")
done
printf '%s\n' "${summary[@]}"
