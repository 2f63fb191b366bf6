#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz) and runs each for a bounded time,
# starting from its seed corpus in fuzz/corpus/<target>/, as many at once as
# the machine has processors (each target is one process, so each gets its
# whole time on a processor of its own). Fails when any target finds an
# input that breaks it, naming each; the input is kept as
# findings/<target>-* in the preset's build folder (fix the code, then add
# that input to the seed corpus).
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
rm -f "$build"/logs/*.status
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
[ ${#targets[@]} -gt 0 ] || broken "no fuzz targets were built"

# fuzz_target EXECUTABLE: runs one target; its output goes to its log.
fuzz_target() {
  local executable=$1 name seeds work
  name=${executable##*/fuzz_}
  seeds=fuzz/corpus/$name
  # New inputs go to the first folder, so the seeds in the tree stay as they are.
  work=$build/corpus/$name
  mkdir -p "$work"
  "$executable" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" "$work" "$seeds" >"$build/logs/$name.log" 2>&1
}

names=()
for executable in "${targets[@]}"; do
  [ -x "$executable" ] || continue
  name=${executable##*/fuzz_}
  [ -d "fuzz/corpus/$name" ] || broken "$name: no seed corpus in fuzz/corpus/$name"
  names+=("$name")
done

# Each target's exit status goes to a file of its own beside its log.
at_once=$(nproc)
running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$at_once" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "== fuzzing $name for ${seconds}s"
  (
    status=0
    fuzz_target "$build/fuzz/fuzz_$name" || status=$?
    echo "$status" >"$build/logs/$name.status"
  ) &
  running=$((running + 1))
done
wait

summary=()
found=()
for name in "${names[@]}"; do
  log=$build/logs/$name.log
  status=$(cat "$build/logs/$name.status" 2>/dev/null) || broken "$name: the fuzzer left no exit status"
  if [ "$status" -ne 0 ]; then
    echo "== $name (exit status $status)" >&2
    tail -n 60 "$log" >&2
    found+=("$name")
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  summary+=("$name: $runs executions in ${seconds}s")
done
[ ${#found[@]} -eq 0 ] ||
  failed "finding in ${found[*]}, input kept in $build/findings/ (logs: $build/logs/)"
printf '%s\n' "${summary[@]}"
