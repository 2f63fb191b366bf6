#!/usr/bin/env bash
# The whole test command: the stages of tests/stages/CMakeLists.txt, each a
# test of that small CTest project, configured in build/stages and run by
# ctest in its order, one at a time. Each stage's log is
# build/stages/STAGE.log; ctest's JUnit file of the run is
# build/stages/junit.xml; ctest's own summary ends the output. See "The
# whole test command" in docs/maintainers.md.
#
# usage: scripts/test.sh [STAGE|GROUP...]   (default: every stage run by
#                                            default; the install stage
#                                            runs always)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

# The stages' project needs CMake, and Python reads the tables.
ensure_needs build
cmake -S tests/stages -B build/stages >/dev/null
# The label regex of the stages asked for, and what they need installed.
plan=$(ctest --test-dir build/stages --show-only=json-v1 | python3 -B scripts/stage.py plan "$@")
rm -rf build/stages/results
KESTRELMOOR3_PURPOSES=${plan#*$'\n'} exec ctest --test-dir build/stages --verbose --no-label-summary \
  --label-regex "${plan%%$'\n'*}" --output-junit junit.xml --test-output-size-passed 1000000000 </dev/null
