#!/usr/bin/env bash
# Runs clang-tidy 14 with the checks of .clang-tidy over the program's own
# sources (src/*.cpp, and through them the headers in src/) as the clang-test
# build compiles them; fails on any warning.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_needs clang-tidy

cmake --preset clang-test >/dev/null
run-clang-tidy-14 -quiet -clang-tidy-binary clang-tidy-14 -j 2 -p build/clang-test \
  "^$PWD/src/[^/]*\.cpp\$"
